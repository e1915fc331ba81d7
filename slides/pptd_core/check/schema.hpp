#pragma once
// The PPTD key lists and enumerations, each in one table.

#include <span>
#include <string_view>

namespace pptd::schema {

using Table = std::span<const std::string_view>;

extern const Table kManifestKeys;
extern const Table kPageKeys;
extern const Table kThemeKeys;
extern const Table kBaseElementKeys;
extern const Table kTextStyleKeys;
extern const Table kFillKeys;
extern const Table kBorderKeys;
extern const Table kPatterns;     // preset pattern fills
extern const Table kRecolorings;  // types of a picture's `recolor` steps
extern const Table kAnimationKeys;
extern const Table kTriggers;
extern const Table kDirections;
extern const Table kEasings;
extern const Table kPageTypes;
extern const Table kElementTypes;
extern const Table kEffects;
extern const Table kBuiltinThemeNames;
extern const Table kArrowheads;
extern const Table kBorderStyles;

// The keys an element of this type may carry; the base list for an unknown type.
Table element_keys(std::string_view type);

bool contains(Table table, std::string_view value);

}  // namespace pptd::schema
