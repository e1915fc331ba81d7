#pragma once
// The fixed key orders of the files the converter writes, and which order a
// mapping takes from where it stands.

#include <string_view>
#include <utility>
#include <vector>

#include "pptd_core/document/yaml_value.hpp"

namespace pptd::convert {

enum class KeyOrderContext {
  Manifest, Theme, Page, Shape, Text, Line, Image, Icon, Table, ChartSeries,
  TextContent, TableCell, Fill, Border, Shadow, CropShape, Insertion,
};

const std::vector<std::string_view>& key_order_list(KeyOrderContext context);

// The entries of a mapping in write order: listed keys first, then the rest in
// insertion order.
std::vector<const YamlPair*> ordered_mapping_keys(const YamlValue& mapping, KeyOrderContext context);

KeyOrderContext nested_mapping_context(std::string_view key);
KeyOrderContext mapping_context(const YamlValue& mapping);

}  // namespace pptd::convert
