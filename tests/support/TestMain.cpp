// Tests run with the application object in place, as the program does: threads
// report to it and waits dispatch its messages. Windows go to Qt's offscreen
// platform unless the environment names another, and an exception that leaves a
// handler is printed instead of waiting in an error box for a click. Each test leaves
// the application as it found it, so that the tests of one file run in one process too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/vcl/TApplication.h"
#include "tests/support/ApplicationTestState.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
#ifndef _WIN32
    setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
#endif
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
