// The entry point of the test executables that run without the application object:
// the Windows build's, until the window classes have a Windows room.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
