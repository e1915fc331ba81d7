#include "base/time.hpp"

#include <gtest/gtest.h>

TEST(IsoTime, FormatsUtcWithMillisecondsAndFloorsBeforeEpoch) {
  struct Case { int64_t ms; const char* text; };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1704164645678, "2024-01-02T03:04:05.678Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {-1000, "1969-12-31T23:59:59.000Z"},
      {-86400001, "1969-12-30T23:59:59.999Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z"},
      {253402300800000, "10000-01-01T00:00:00.000Z"},
      {-62167219200000, "0000-01-01T00:00:00.000Z"},
      {-62167219200001, "-0001-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::formatIsoMs(c.ms), c.text);
    EXPECT_EQ(base::parseIsoMs(c.text), c.ms) << c.text;
  }
  // The extremes neither overflow nor crash, and read back.
  for (int64_t ms : {INT64_MIN, INT64_MAX, INT64_MIN + 999, INT64_MAX - 999}) {
    EXPECT_EQ(base::parseIsoMs(base::formatIsoMs(ms)), ms) << base::formatIsoMs(ms);
  }
  EXPECT_EQ(base::formatIsoMs(INT64_MAX), "292278994-08-17T07:12:55.807Z");
  EXPECT_FALSE(base::parseIsoMs("292278994-08-17T07:12:55.808Z"));
  EXPECT_FALSE(base::parseIsoMs("9999999999-01-01T00:00:00Z"));
}

TEST(IsoTime, ParsesZonesFractionsAndRejectsTheRest) {
  using base::IsoFraction;
  EXPECT_EQ(base::parseIsoMs("2024-01-02T03:04:05Z"), 1704164645000);
  EXPECT_EQ(base::parseIsoMs("2024-01-02T04:04:05.678+01:00"), 1704164645678);
  EXPECT_EQ(base::parseIsoMs("2024-01-02T02:34:05.678-00:30"), 1704164645678);
  EXPECT_EQ(base::parseIsoMs("2024-01-02T03:04:05.6Z"), 1704164645600);
  EXPECT_EQ(base::parseIsoMs("2024-01-02T03:04:05.6785Z"), 1704164645679);
  EXPECT_EQ(base::parseIsoMs("1969-12-31T23:59:59.9995Z"), -1);  // -0.5 ms rounds away from zero
  EXPECT_EQ(base::parseIsoMs("1969-12-31T23:59:59.99951Z"), 0);
  EXPECT_FALSE(base::parseIsoMs("2024-01-02T03:04:05Z", IsoFraction::Required));
  EXPECT_FALSE(base::parseIsoMs("2024-01-02T03:04:05.000Z", IsoFraction::Forbidden));
  for (const char* bad : {"word", "", "2024-01-02", "2024-01-02T03:04:05", "2024-13-01T00:00:00Z",
                          "2023-02-29T00:00:00Z", "2024-01-02T24:00:00Z", "2024-01-02T03:04:05.Z",
                          "2024-01-02T03:04:05+0100", "2024-01-02T03:04:05Z ", " 2024-01-02T03:04:05Z",
                          "+2024-01-02T03:04:05Z", "24-01-02T03:04:05Z", "-024-01-02T03:04:05Z", "2024-1-02T03:04:05Z"})
    EXPECT_FALSE(base::parseIsoMs(bad)) << bad;
}
