#include "pptd_core/convert/picture_crop.hpp"

#include <cmath>
#include <optional>

#include "pptd_core/convert/colors.hpp"
#include "pptd_core/convert/fills.hpp"
#include "pptd_core/convert/numbers.hpp"

namespace pptd::convert {

YamlValue convert_picture_crop(const XmlNode& blip_fill, const XmlNode& blip) {
  YamlValue out = YamlValue::mapping();
  if (auto alpha = read_alpha(blip)) out.set("opacity", number_value(*alpha));
  auto fit = [&](const char* mode) { out.set("fit", yaml_mapping_of({{"mode", YamlValue::string(mode)}})); };
  const XmlNode* rect = find_descendant(blip_fill, "srcRect");
  if (!rect) {
    fit("fill");
    return out;
  }
  std::optional<double> side[4];
  const char* names[4] = {"l", "t", "r", "b"};
  for (int i = 0; i < 4; ++i) {
    if (auto t = node_attr(*rect, names[i])) {
      if (auto v = parse_decimal(*t)) side[i] = *v / 100000.0;
    }
  }
  double L = side[0].value_or(0), T = side[1].value_or(0), R = side[2].value_or(0), B = side[3].value_or(0);
  auto near_zero = [](const std::optional<double>& v) { return !v || std::fabs(*v) < 0.00001; };
  if (T == 0 && B == 0 && L < 0 && R < 0 && std::fabs(L - R) < 0.00001) {
    fit("contain");
  } else if (L == 0 && R == 0 && T < 0 && B < 0 && std::fabs(T - B) < 0.00001) {
    fit("contain");
  } else if ((T == 0 && B == 0 && L > 0 && R > 0 && std::fabs(L - R) < 0.00001) ||
             (L == 0 && R == 0 && T > 0 && B > 0 && std::fabs(T - B) < 0.00001)) {
    fit("cover");
  } else if (near_zero(side[0]) && near_zero(side[1]) && near_zero(side[2]) && near_zero(side[3])) {
    fit("fill");
  } else {
    YamlValue crop = YamlValue::mapping();
    const char* keys[4] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i) {
      if (side[i]) crop.set(keys[i], number_value(*side[i]));
    }
    out.set("crop", std::move(crop));
  }
  return out;
}

}  // namespace pptd::convert
