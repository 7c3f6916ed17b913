// Tests run with the application object in place, as the program does: threads
// report to it and waits dispatch its messages.
#include <gtest/gtest.h>

#include "platform/vcl/TApplication.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    vcl::TApplication application(argc, argv);
    application.Initialize();
    application.SetTitle("zelk-tests");
    return RUN_ALL_TESTS();
}
