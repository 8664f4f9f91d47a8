// URL encoding and the pending query parameters.
#include <gtest/gtest.h>

#include "couch/CouchDBIndy.h"
#include "couch/UrlEncoding.h"
#include "tests/couch/CouchFixture.h"

namespace vel {
namespace {

TEST(CouchEncoding, ComponentsKeepUnreservedCharactersAndEscapeTheRest) {
  struct Case {
    std::string text;
    bool queryValue;
    std::string expected;
  };
  const Case cases[] = {
      {"a b/c", false, "a%20b%2Fc"},  // a blank in a path is %20, never "+"
      {"a b/c", true, "a+b%2Fc"},
      {"\xC3\xA9", false, "%C3%A9"},
      {"AZaz09!'()*-._~", false, "AZaz09!'()*-._~"},
      {"a+b&c=d#e?f%", true, "a%2Bb%26c%3Dd%23e%3Ff%25"},
      {"\"x\"", true, "%22x%22"},
      {"", true, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TCouchDBIndy::EncodeComponent(c.text, c.queryValue), c.expected) << c.text;
}

TEST(CouchEncoding, WholeUrlKeepsItsStructureAndEscapesTheRest) {
  EXPECT_EQ(EncodeWholeUrl("http://h:1/db/_design/x/_show/s/a b?x=1&y=\xC3\xA9"),
            "http://h:1/db/_design/x/_show/s/a%20b?x=1&y=%C3%A9");
  EXPECT_EQ(EncodeWholeUrl("db/a%2Fb"), "db/a%2Fb");  // an existing escape stays
  EXPECT_EQ(EncodeWholeUrl("db/50%"), "db/50%25");
  EXPECT_EQ(EncodeWholeUrl("db/a\r\nb"), "db/a%0D%0Ab");
}

TEST(CouchEncoding, OnlyUrlsOfTheRootServerAreUnderTheRoot) {
  struct Case {
    std::string url, root;
    bool under;
  };
  const Case cases[] = {
      {"http://127.0.0.1:5984/db/doc/a.png", "http://127.0.0.1:5984/", true},
      {"HTTP://127.0.0.1:5984/db", "http://127.0.0.1:5984/", true},
      {"http://localhost/x", "http://localhost:80/", true},
      {"http://127.0.0.1:5985/db", "http://127.0.0.1:5984/", false},
      {"https://127.0.0.1:5984/db", "http://127.0.0.1:5984/", false},
      {"http://example.com/db", "http://127.0.0.1:5984/", false},
      {"http://127.0.0.1:5984@example.com/db", "http://127.0.0.1:5984/", false},
      {"http://h/couchx/db", "http://h/couch/", false},
      {"http://h/couch", "http://h/couch/", true},
      {"http://h/couch/../admin", "http://h/couch/", false},
      {"not a url", "http://h/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUnderRoot(c.url, c.root), c.under) << c.url << " under " << c.root;
}

TEST(CouchEncoding, QueryParametersAreEncodedJoinedAndCleared) {
  test::UseDatabasePassword("secret");
  TCouchDBIndy client("http://127.0.0.1:1");
  EXPECT_EQ(client.GetQueryParams(), "");
  client.AddQueryParam("startkey", "\"x\"");
  client.AddQueryParam("key", "a b");
  EXPECT_EQ(client.GetQueryParams(), "startkey=%22x%22&key=a+b");
  client.StartQuery();
  EXPECT_EQ(client.GetQueryParams(), "");
}

}  // namespace
}  // namespace vel
