// The Windows tests run with the application object in place, as the program does. An
// exception that leaves a handler is printed instead of waiting in an error box.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/vcl/TApplication.h"
#include "tests/support/ApplicationTestState.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    vcl::TApplication application(argc, argv);
    application.Initialize();
    application.SetTitle("zelk-tests");
    application.OnException =
        vcl::TExceptionEvent(nullptr, [](vcl::TObject*, std::exception_ptr exception) {
            std::fprintf(stderr, "exception left a handler: %s\n",
                         vcl::TApplication::ExceptionMessage(exception).c_str());
        });
    testing::UnitTest::GetInstance()->listeners().Append(new ApplicationTestState);
    return RUN_ALL_TESTS();
}
