#include <gtest/gtest.h>

#include "httpreader/SplitURL.h"

TEST(SplitURL, SplitsAtTheLastSeparatorAndDropsTheHttpScheme) {
    struct Case {
        const char* url;
        const char* serverName;
        const char* objectName;
    };
    const Case cases[] = {
        {"http://host/file.zip", "host", "file.zip"},
        {"HTTP://HOST/FILE.ZIP", "HOST", "FILE.ZIP"},
        {"http://host/dir/sub/file.zip", "host/dir/sub", "file.zip"},
        {"host/file.zip", "host", "file.zip"},
        {"file.zip", "", "file.zip"},
        {"http://host:8080/file.zip", "host:8080", "file.zip"},
        {"https://host/file.zip", "https://host", "file.zip"},
        {"ftp://host/file.zip", "ftp://host", "file.zip"},
        {"http://host/", "host", ""},
        {"http://host", "http:/", "host"},
        {"http://host/get.cgi?a=1", "host", "get.cgi?a=1"},
        {"http://host/file:1", "host/file:", "1"},
        {"http://host/dir\\file.zip", "host/dir", "file.zip"},
        {"", "", ""},
        {"x/http://y/z", "//y", "z"},  // "HTTP://" anywhere cuts the first seven
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Both outputs start non-empty, so each case shows that SplitURL overwrites them, even
        // with empty strings.
        std::string serverName = "stale";
        std::string objectName = "stale";
        SplitURL(c.url, serverName, objectName);
        EXPECT_EQ(serverName, c.serverName);
        EXPECT_EQ(objectName, c.objectName);
    }
}

TEST(SplitURL, ReplaceCharReplacesEveryOccurrence) {
    EXPECT_EQ(ReplaceChar("a/b//c", '/', '\\'), "a\\b\\\\c");
    EXPECT_EQ(ReplaceChar("", '/', '\\'), "");
}
