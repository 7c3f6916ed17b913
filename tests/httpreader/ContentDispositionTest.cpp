/*
 * Checks ContentDispositionFileName against a table of header values, each paired with the file
 * name it must give or with no name at all. Each row runs under a trace of its header, so a
 * failure names the header that broke it. The rows cover disposition types, quoted strings and
 * their escapes, how raw bytes are read, missing and repeated parameters, the stripping of paths,
 * filename* taking precedence and its fallbacks, and names split over numbered parts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "httpreader/ContentDisposition.h"

// Most values are tc2231's; where Chromium and Firefox differ, Firefox's result.
TEST(ContentDisposition, GivesTheNameBrowsersTake) {
    // One row of the table: a header value exactly as a server would send it, and the name
    // expected from it.
    struct Case {
        const char* header;
        const char* name;  // nullptr: none
    };
    // Some rows pin down rules that are easy to miss. A backslash before an ordinary character is
    // dropped, so 'f\oo' gives 'foo'. Text after a closing quote, or a quote that is never closed,
    // voids the name. Numbered parts are joined in number order whatever their order in the
    // header, joining stops at the first missing number, '*01' is not part 1, and the same part
    // given twice voids the name. A plain filename* wins even over a name built from parts, as the
    // last row shows.
    const Case cases[] = {
        {"inline", nullptr},
        {"attachment", nullptr},
        {"\"attachment\"", nullptr},
        {"", nullptr},
        {"inline; filename=\"foo.html\"", "foo.html"},
        {"attachment; filename=\"foo.html\"", "foo.html"},
        {"foobar; filename=\"foo.html\"", "foo.html"},
        {"ATTACHMENT; FILENAME=\"foo.html\"", "foo.html"},
        {"attachment;filename=foo.html", "foo.html"},
        {"attachment; filename=foo.html ;", "foo.html"},
        {"attachment; ;filename=foo", "foo"},
        {"attachment; filename =\"foo.html\"", "foo.html"},
        {"attachment; filename=foo bar.html", "foo bar.html"},
        {"attachment; filename='foo.bar'", "'foo.bar'"},
        {"attachment; filename=foo[1](2).html", "foo[1](2).html"},
        // Quoted strings and their escapes.
        {"attachment; filename=\"f\\oo.html\"", "foo.html"},
        {"attachment; filename=\"\\\"quoting\\\" tested.html\"", "\"quoting\" tested.html"},
        {"attachment; filename=\"Here's a semicolon;.html\"", "Here's a semicolon;.html"},
        {"attachment; foo=\"\\\"\\\\\";filename=\"foo.html\"", "foo.html"},
        {"attachment; example=\"filename=example.txt\"", nullptr},
        {"attachment; filename=\"foo.html\".txt", nullptr},
        {"attachment; filename=\"bar", nullptr},
        {"attachment; filename=foo\"bar;baz\"qux", nullptr},
        // Raw bytes are UTF-8 when they can be, else ISO-8859-1; %-escapes stay.
        {"attachment; filename=\"foo-\xC3\xA4.html\"", "foo-\u00e4.html"},
        {"attachment; filename=\"foo-\xE4.html\"", "foo-\u00e4.html"},
        {"attachment; filename=\"foo-%41.html\"", "foo-%41.html"},
        {"attachment; filename=\"%2e%2e%2f.bashrc\"", "%2e%2e%2f.bashrc"},
        {"attachment; filename=\"=?ISO-8859-1?Q?foo-=E4.html?=\"", "foo-\u00e4.html"},
        {"attachment; filename=\"=?UTF-8?B?Zm9vLcOkLmh0bWw=?=\"", "foo-\u00e4.html"},
        {"attachment; filename=\"a =?UTF-8?Q?b?=\"", "a =?UTF-8?Q?b?="},
        // No name, or two of them.
        {"attachment; name=\"foo.html\"", nullptr},
        {"attachment; filename=\"\"", nullptr},
        {"attachment; filename=\"foo.html\"; filename=\"bar.html\"", nullptr},
        {"attachment; filename*=UTF-8''a.html; filename*=UTF-8''b.html", nullptr},
        {"filename=foo.html", nullptr},
        {"x=y; filename=foo.html", nullptr},
        // Paths.
        {"attachment; filename=\"/foo.html\"", "foo.html"},
        {"attachment; filename=\"\\\\foo.html\"", "foo.html"},
        {"attachment; filename=..\\x", "x"},
        {"attachment; filename=\"../../.bashrc\"", ".bashrc"},
        {"attachment; filename=\"dir/\"", nullptr},
        // filename*, which wins over filename in either order.
        {"attachment; filename*=iso-8859-1''foo-%E4.html", "foo-\u00e4.html"},
        {"attachment; filename*=UTF-8''foo-%c3%a4-%e2%82%ac.html", "foo-\u00e4-\u20ac.html"},
        {"attachment; filename*=UTF-8'en'foo-%c3%a4.html", "foo-\u00e4.html"},
        {"attachment; filename*=UTF-8''A-%2541.html", "A-%41.html"},
        {"attachment; filename*=UTF-8''%5cfoo.html", "foo.html"},
        {"attachment; filename*= UTF-8''foo-%c3%a4.html", "foo-\u00e4.html"},
        {"attachment; filename* =UTF-8''foo-%c3%a4.html", "foo-\u00e4.html"},
        {"attachment; filename *=UTF-8''foo-%c3%a4.html", nullptr},
        {"attachment; filename=\"foo-ae.html\"; filename*=UTF-8''foo-%c3%a4.html",
         "foo-\u00e4.html"},
        {"attachment; filename*=UTF-8''foo-%c3%a4.html; filename=\"foo-ae.html\"",
         "foo-\u00e4.html"},
        // An unusable filename* gives way to filename.
        {"attachment; filename*=''foo-%c3%a4.html", nullptr},
        {"attachment; filename*=''foo-%c3%a4.html; filename=\"foo-ae.html\"", "foo-ae.html"},
        {"attachment; filename*=ISO-8859-15''foo-%A4.html; filename=foo.html", "foo.html"},
        {"attachment; filename*=UTF-8''foo-%E4.html; filename=foo-ae.html", "foo-ae.html"},
        {"attachment; filename*=UTF-8''foo%; filename=foo.html", "foo.html"},
        {"attachment; filename*=UTF-8''f%oo.html", nullptr},
        {"attachment; filename*=\"UTF-8''foo-%c3%a4.html\"", nullptr},
        {"attachment; filename*=UTF-8'foo-%c3%a4.html", nullptr},
        {"attachment; filename*=UTF-8''; filename=foo.html", "foo.html"},
        // RFC 2231 continuations.
        {"attachment; filename*0=\"foo.\"; filename*1=\"html\"", "foo.html"},
        {"attachment; filename*0=\"foo\"; filename*1=\"\\b\\a\\r.html\"", "foobar.html"},
        {"attachment; filename*0*=UTF-8''foo-%c3%a4; filename*1=\".html\"", "foo-\u00e4.html"},
        {"attachment; filename*0=\"foo\"; filename*01=\"bar\"", "foo"},
        {"attachment; filename*0=\"foo\"; filename*2=\"bar\"", "foo"},
        {"attachment; filename*1=\"foo.\"; filename*2=\"html\"", nullptr},
        {"attachment; filename*1=\"bar\"; filename*0=\"foo\"", "foobar"},
        {"attachment; filename*0=\"a\"; filename*0*=UTF-8''b", nullptr},
        {"attachment; filename*0=\"foo\"; filename*1*=%41", nullptr},
        {"attachment; filename*0*=ISO-8859-15''euro-sign%3d%a4; "
         "filename*=ISO-8859-1''currency-sign%3d%a4",
         "currency-sign=\u00a4"},
    };
    // EXPECT records a failure and goes on, so every row is checked even after one fails, and
    // SCOPED_TRACE adds the row's header to each failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // The parser gets the row's bytes unchanged, including the raw 0xE4 and UTF-8 bytes of the
        // rows that check how bytes are read.
        const auto name = ContentDispositionFileName(c.header);
        // Whole optionals are compared, so a row expecting no name fails if any name comes back,
        // and a row expecting a name fails on nullopt as well as on a different string; an empty
        // string never matches nullopt.
        EXPECT_EQ(name, c.name ? std::optional<std::string>(c.name) : std::nullopt);
    }
}
