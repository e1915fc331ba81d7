#include "base/url.hpp"

#include <gtest/gtest.h>

TEST(Url, SplitsEveryComponentAndRebuildsTheSameText) {
  auto p = base::parseUrl("https://user:pa%20ss@Example.com:8443/a/b;c?x=1&y&=z#frag/?");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->scheme, "https");
  EXPECT_EQ(p->user, "user");
  EXPECT_EQ(p->password, "pa%20ss");
  EXPECT_EQ(p->host, "Example.com");
  EXPECT_EQ(p->port, "8443");
  EXPECT_EQ(p->path, "/a/b;c");
  EXPECT_EQ(p->query, "x=1&y&=z");
  EXPECT_EQ(p->fragment, "frag/?");

  for (const char* text : {"https://user:pa%20ss@Example.com:8443/a/b;c?x=1&y&=z#frag/?", "http://[::1]:80/",
                           "file:///tmp/x", "about:blank", "mailto:a@b.c", "/relative/path?q", "a/b", "?only",
                           "#f", "", "http://h?", "http://h:/", "urn:isbn:0451450523"}) {
    auto parts = base::parseUrl(text);
    ASSERT_TRUE(parts) << text;
    EXPECT_EQ(base::buildUrl(*parts), text);
  }
}

TEST(Url, StrictAboutWhatRfc3986Allows) {
  for (const char* bad : {" https://a.example", "https://a.example/a b", "https://a.example/%zz", "http://a|b/",
                          "http://[::1/", "http://h:8x/", "1http://h/", "a:b/c:d" "\xC3\xA9", "https://a@b@c/",
                          "http://a.example/\xE4\xB8\xAD", "http://h/#a#b", "http://[zz]/"})
    EXPECT_FALSE(base::parseUrl(bad)) << bad;

  auto noHost = base::parseUrl("https://");
  ASSERT_TRUE(noHost);
  EXPECT_EQ(noHost->host, "");
  EXPECT_FALSE(base::parseUrl("about:blank")->host);
}

TEST(Url, RebuildRefusesPartsThatCannotFormAUrl) {
  base::UrlParts p;
  p.host = "h";
  p.path = "no-slash";
  EXPECT_FALSE(base::buildUrl(p));
  base::UrlParts q;
  q.path = "//x";
  EXPECT_FALSE(base::buildUrl(q));
  base::UrlParts r;
  r.user = "u";
  EXPECT_FALSE(base::buildUrl(r));
  base::UrlParts s;
  s.scheme = "https";
  s.host = "h";
  s.query = "";
  EXPECT_EQ(base::buildUrl(s), "https://h?");
}

TEST(Url, QueryItemsKeepOrderAndRawText) {
  auto items = base::splitQuery("Code=a%20b&state=s&token&&x=1=2");
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].name, "Code");
  EXPECT_EQ(items[0].value, "a%20b");
  EXPECT_FALSE(items[2].value);
  EXPECT_EQ(items[3].name, "");
  EXPECT_EQ(items[4].value, "1=2");
  EXPECT_EQ(base::joinQuery(items), "Code=a%20b&state=s&token&&x=1=2");
  EXPECT_TRUE(base::splitQuery("").empty());

  EXPECT_EQ(base::percentDecode("a%20b%2Fc%zz%4"), "a b/c%zz%4");
  EXPECT_EQ(base::encodeQueryComponent("[REDACTED]"), "%5BREDACTED%5D");
  EXPECT_EQ(base::encodeQueryComponent("a&b=c+d e/?:@\xC3\xA9"), "a%26b%3Dc%2Bd%20e/?:@%C3%A9");
  EXPECT_EQ(base::fileUrlFromPath("/tmp/a b/c%d#e?\xC3\xA9~_-."), "file:///tmp/a%20b/c%25d%23e%3F%C3%A9~_-.");
}
