#pragma once
// Percent-encoding of URLs for the database client.
#include <string>
#include <string_view>

namespace vel {

// One URL component as UTF-8 bytes: digits, letters and ! ' ( ) * - . _ ~ stay,
// every other byte becomes %XX (upper-case hex). A blank becomes "%20" in a
// path component and "+" in a query value.
std::string EncodeUrlComponent(std::string_view text, bool queryValue);

// A whole URL: characters that may stand in a URL stay (so "/", "?", "&", "="
// keep their meaning, and an existing %XX escape is kept); blanks, control
// characters and bytes above 126 become %XX.
std::string EncodeWholeUrl(std::string_view url);

// True when url lies under root: same scheme, host and port (compared without
// regard to case) and a path that begins with root's path.
bool IsUnderRoot(std::string_view url, std::string_view root);

}  // namespace vel
