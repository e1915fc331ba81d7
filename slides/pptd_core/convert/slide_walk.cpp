#include "pptd_core/convert/slide_walk.hpp"

#include "pptd_core/convert/convert_messages.hpp"
#include "pptd_core/convert/diagram_drawings.hpp"
#include "pptd_core/convert/element_passes.hpp"
#include "pptd_core/convert/left_out_objects.hpp"
#include "pptd_core/convert/ole_previews.hpp"
#include "pptd_core/convert/package_parts.hpp"
#include "pptd_core/convert/part_rewrite.hpp"
#include "pptd_core/convert/slide_background.hpp"
#include "pptd_core/convert/slide_notes.hpp"
#include "pptd_core/convert/standard_table_styles.hpp"

#include <cctype>

namespace pptd::convert {

namespace {

using OptText = std::optional<std::string>;

std::optional<std::string_view> text_of(const RewrittenPart& part) {
  if (!part.text) return std::nullopt;
  return std::string_view(*part.text);
}

}  // namespace

void append_elements(std::vector<YamlValue>& to, std::vector<YamlValue> from) {
  to.reserve(to.size() + from.size());
  for (YamlValue& v : from) to.push_back(std::move(v));
}

// The theme's shape defaults under one colour map, made once per theme and map.
const XmlNode* theme_shape_defaults(ConversionState& state, const ThemeParts& theme, SlideLog& log,
                                    const ColorMap& map, const std::string& map_key) {
  if (!theme.text) return theme.sp_def;
  const std::optional<XmlNode>& tree = state.theme_defaults.get(
      theme.path + "|" + map_key, log, [&] { return rewrite_part_tree(*theme.text, map, theme.colors); });
  const XmlNode* defaults = tree ? find_shape_defaults(*tree) : nullptr;
  return defaults ? defaults : theme.sp_def;
}

namespace {

const XmlNode* theme_fill_styles(const ThemeParts& theme) {
  const XmlNode* scheme = theme.root ? find_descendant(*theme.root, "fmtScheme") : nullptr;
  return scheme ? find_descendant(*scheme, "fillStyleLst") : nullptr;
}

bool is_placeholder_shape(const XmlNode& node) {
  return local_name(node.name) == "sp" && find_descendant(node, "ph") != nullptr;
}

// The node less every placeholder shape below it.
XmlNode copy_without_placeholders(const XmlNode& node) {
  XmlNode out;
  out.name = node.name;
  out.attributes = node.attributes;
  out.text = node.text;
  out.names_below = node.names_below;
  out.children.reserve(node.children.size());
  for (const XmlNode& child : node.children) {
    if (!is_placeholder_shape(child)) out.children.push_back(copy_without_placeholders(child));
  }
  return out;
}

}  // namespace

InheritedElements convert_inherited_part(const ConversionState& state, const ThemeParts& theme,
                                         std::optional<std::string_view> rewritten_text, const XmlNode& part_tree,
                                         const OptText& rels_text, std::string_view part_path, const XmlNode* sp_def,
                                         std::optional<std::uint64_t> slide_number,
                                         const richtext::TableStyleLookup* table_styles) {
  MediaStore media = MediaStore::pending();
  RelationshipMap rels = read_relationships(rels_text);
  // A master's or layout's placeholders show on no page; they are left out by
  // what they are, so a shape of theirs that is none keeps its elements even
  // when it bears a placeholder's name (a page-number box drawn on a layout).
  std::optional<XmlNode> shapes_only;
  if (!find_descendants(part_tree, "ph").empty()) {
    shapes_only = copy_without_placeholders(part_tree);
    rewritten_text.reset();  // the shapes are read from the tree that lacks them
  }
  const XmlNode& tree = shapes_only ? *shapes_only : part_tree;
  ShapeInput input{rewritten_text,
                   tree,
                   rels_text ? std::string_view(*rels_text) : std::string_view(),
                   theme.colors,
                   rels,
                   part_path,
                   media,
                   nullptr,
                   nullptr,
                   sp_def,
                   theme.fonts,
                   theme.formats,
                   slide_number,
                   state.text_defaults,
                   table_styles,
                   theme_fill_styles(theme)};
  std::vector<YamlValue> kept = convert_shapes(input);
  merge_picture_elements(tree, kept, convert_slide_pictures(tree, rels, part_path, media, theme.colors),
                         theme.colors);
  order_elements_by_document(kept, tree);
  InheritedElements out{std::move(kept), {}};
  for (const auto& [part, pending] : media.entries()) out.media_parts.push_back(part);
  return out;
}

bool shows_slide_number(const XmlNode& tree) {
  for (const XmlNode* sp : find_descendants(tree, "sp")) {
    if (find_descendant(*sp, "ph")) continue;
    for (const XmlNode* field : find_descendants(*sp, "fld")) {
      if (node_attr(*field, "type") == std::optional<std::string_view>("slidenum")) return true;
    }
  }
  return false;
}

namespace {

bool same_id(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The table style of an id under the slide's theme and colour map: the deck's
// own, else the standard style of that id.
const XmlNode* table_style(ConversionState& state, SlideLog& log, const ThemeParts& theme, const ColorMap& map,
                           const std::string& map_key, std::string_view id) {
  const std::string under = "|" + theme.path + "|" + map_key;
  if (state.table_styles_text) {
    const std::optional<XmlNode>& deck = state.table_style_trees.get("deck" + under, log, [&] {
      return rewrite_part_tree(*state.table_styles_text, map, theme.colors);
    });
    if (deck) {
      for (const XmlNode* style : find_children(*deck, "tblStyle")) {
        if (auto sid = node_attr(*style, "styleId"); sid && same_id(*sid, id)) return style;
      }
    }
  }
  const StandardTableStyle* known = nullptr;
  for (const StandardTableStyle& standard : standard_table_styles()) {
    if (!same_id(standard.id, id)) continue;
    if (standard.xml.empty()) {
      known = &standard;
      break;
    }
    const std::optional<XmlNode>& tree = state.table_style_trees.get(std::string(standard.id) + under, log, [&] {
      return rewrite_part_tree(standard.xml, map, theme.colors);
    });
    return tree ? &*tree : nullptr;
  }
  if (!id.empty()) {
    std::string key = "unknown|";
    for (char c : id) key += char(std::toupper(static_cast<unsigned char>(c)));
    state.table_style_trees.get(key, log, [&] {
      log_warning(kLogTarget, known ? table_style_not_carried(id, known->name) : unknown_table_style(id));
      return std::optional<XmlNode>();
    });
  }
  return nullptr;
}

// The part's elements for one slide; its pictures count as the slide's. A part
// that shows the slide's number is converted for each number it shows.
std::vector<YamlValue> inherited_elements(ConversionState& state, const ThemeParts& theme, SlideWork& work,
                                          std::string key, std::optional<std::string_view> rewritten_text,
                                          const XmlNode& tree,
                                          const OptText& rels_text, std::string_view part_path,
                                          const XmlNode* sp_def, std::uint64_t slide_number,
                                          const richtext::TableStyleLookup& table_styles) {
  std::optional<std::uint64_t> number;
  if (shows_slide_number(tree)) {
    number = slide_number;
    key += "|#" + std::to_string(slide_number);
  }
  const InheritedElements& part = state.inherited.get(key, work.log, [&] {
    return convert_inherited_part(state, theme, rewritten_text, tree, rels_text, part_path, sp_def, number,
                                  &table_styles);
  });
  for (const std::string& media_part : part.media_parts) work.media.store(media_part);
  return part.elements;  // a deep copy
}

}  // namespace

base::Result<PageRecord> convert_slide(ConversionState& state, SlideWork& work, std::string_view target,
                                       std::uint64_t slide_number) {
  const ZipArchive& archive = *state.archive;
  std::string slide_path = slide_part_path(target);
  auto slide_read = read_zip_part(archive, slide_path);
  if (!slide_read.ok()) return base::fail(slide_read.error());
  if (!*slide_read) return base::fail(missing_part(slide_path));
  std::string slide_text = std::move(**slide_read);

  auto read_optional = [&](const std::string& path) -> base::Result<OptText> { return read_zip_part(archive, path); };
  // Slides share their layouts and masters: each part is read once.
  const OptText none;
  auto read_shared = [&](const std::string& path, const OptText*& into) -> base::Result<void> {
    const auto& read = state.part_texts.get(path, work.log, [&] { return std::optional(read_optional(path)); });
    if (!read->ok()) return base::fail(read->error());
    into = &**read;
    return {};
  };

  auto slide_rels = read_optional(rels_part_path(slide_path));
  if (!slide_rels.ok()) return base::fail(slide_rels.error());
  RelationshipMap slide_map = read_relationships(*slide_rels);
  // A diagram shows the drawing the deck stored of it.
  if (auto spliced = splice_diagram_drawings(slide_text, *slide_rels ? std::string_view(**slide_rels) : "", slide_path,
                                             archive, slide_number)) {
    slide_text = std::move(spliced->slide_text);
    for (auto& [id, target] : spliced->relationships) slide_map.emplace(id, std::move(target));
  }

  // An embedded object saved the older way keeps its preview in the VML drawing.
  std::vector<std::string> previews_left_out;
  if (auto spliced = splice_object_previews(slide_text, *slide_rels ? std::string_view(**slide_rels) : "", slide_path,
                                            archive, slide_number)) {
    slide_text = std::move(spliced->slide_text);
    for (auto& [id, target] : spliced->relationships) slide_map.emplace(id, std::move(target));
    previews_left_out = std::move(spliced->left_out);
  }

  std::optional<std::string> layout_path, master_path;
  const OptText *layout_in = &none, *layout_rels_in = &none, *master_in = &none, *master_rels_in = &none;
  if (*slide_rels) {
    if (auto t = find_relationship_target(**slide_rels, "/slideLayout")) {
      layout_path = resolve_relationship_target(slide_path, *t);
      if (auto r = read_shared(*layout_path, layout_in); !r.ok()) return base::fail(r.error());
      if (auto r = read_shared(rels_part_path(*layout_path), layout_rels_in); !r.ok()) return base::fail(r.error());
    }
  }
  if (*layout_rels_in && layout_path) {
    master_path = find_master_path(**layout_rels_in, *layout_path);
    if (master_path) {
      if (auto r = read_shared(*master_path, master_in); !r.ok()) return base::fail(r.error());
      if (auto r = read_shared(rels_part_path(*master_path), master_rels_in); !r.ok()) return base::fail(r.error());
    }
  }
  const OptText &layout_text = *layout_in, &layout_rels = *layout_rels_in, &master_text = *master_in,
                &master_rels = *master_rels_in;
  // The slide, its layout and its master take the theme the master names.
  auto master_theme_parts = theme_of_master(state, work.log, master_rels, master_path);
  if (!master_theme_parts.ok()) return base::fail(master_theme_parts.error());
  const ThemeParts& theme = **master_theme_parts;
  const ThemeColors& colors = theme.colors;

  const std::string parents_key = layout_path.value_or("") + "|" + master_path.value_or("");
  ColorMap color_map = state.parent_color_maps.get(parents_key, work.log,
                                                   [&] { return read_color_map("", layout_text, master_text); });
  apply_color_map_override(color_map, slide_text);
  RewrittenPart slide_part = rewrite_part(slide_text, color_map, colors);
  std::string map_key = color_map_key(color_map);
  const XmlNode* sp_def = theme_shape_defaults(state, theme, work.log, color_map, map_key);
  auto rewritten = [&](const std::string& path, const std::string& text) -> const RewrittenPart& {
    return state.rewritten_parts.get(path + "|" + map_key, work.log,
                                     [&] { return rewrite_part(text, color_map, colors); });
  };
  const RewrittenPart* layout_part = layout_text ? &rewritten(*layout_path, *layout_text) : nullptr;
  const RewrittenPart* master_part = master_text ? &rewritten(*master_path, *master_text) : nullptr;
  const std::optional<XmlNode> no_tree;
  const std::optional<XmlNode>& layout_tree = layout_part ? layout_part->tree : no_tree;
  const std::optional<XmlNode>& master_tree = master_part ? master_part->tree : no_tree;

  const XmlNode& slide_tree = slide_part.tree ? *slide_part.tree : state.empty_node;

  const richtext::TableStyleLookup table_styles = [&](std::string_view id) {
    return table_style(state, work.log, theme, color_map, map_key, id);
  };
  std::vector<YamlValue> master_elements, layout_elements;
  bool hide_master = layout_tree && node_attr(*layout_tree, "showMasterSp") == std::optional<std::string_view>("0");
  if (master_part && !hide_master) {
    master_elements = inherited_elements(state, theme, work, *master_path + "|" + map_key, text_of(*master_part),
                                         master_tree ? *master_tree : state.empty_node, master_rels, *master_path,
                                         sp_def, slide_number, table_styles);
  }
  if (layout_part) {
    layout_elements = inherited_elements(state, theme, work, *layout_path + "|" + map_key, text_of(*layout_part),
                                         layout_tree ? *layout_tree : state.empty_node, layout_rels, *layout_path,
                                         sp_def, slide_number, table_styles);
  }
  std::vector<YamlValue> page_elements = std::move(master_elements);
  append_elements(page_elements, std::move(layout_elements));

  ShapeInput input{text_of(slide_part),
                   slide_tree,
                   *slide_rels ? std::string_view(**slide_rels) : std::string_view(),
                   colors,
                   slide_map,
                   slide_path,
                   work.media,
                   layout_tree ? &*layout_tree : nullptr,
                   master_tree ? &*master_tree : nullptr,
                   sp_def,
                   theme.fonts,
                   theme.formats,
                   slide_number,
                   state.text_defaults,
                   &table_styles,
                   theme_fill_styles(theme)};
  std::vector<YamlValue> own = convert_shapes(input);
  merge_picture_elements(slide_tree, own, convert_slide_pictures(slide_tree, slide_map, slide_path, work.media, colors),
                         colors);
  warn_left_out_objects(slide_tree, slide_map, slide_path, archive, slide_number, previews_left_out);
  auto frames = convert_graphic_frames(slide_tree, slide_map, slide_path, archive, color_map, colors, slide_number,
                                       &work.media);
  if (!frames.ok()) return base::fail(frames.error());
  append_elements(own, std::move(*frames));
  order_elements_by_document(own, slide_tree);
  append_elements(page_elements, std::move(own));
  make_element_ids_unique(page_elements);

  PageRecord page;
  page.elements = std::move(page_elements);
  auto notes = read_slide_notes(*slide_rels, archive, slide_path);
  if (!notes.ok()) return base::fail(notes.error());
  page.notes = std::move(*notes);
  // A master whose theme was not read names background styles its slides' theme does not hold.
  std::optional<std::string> master_theme;
  if (master_rels && master_path) {
    if (auto t = find_relationship_target(*master_rels, "/theme")) master_theme = resolve_relationship_target(*master_path, *t);
  }
  const bool own_theme = !master_theme || *master_theme == theme.path;
  const ThemeBackgrounds theme_backgrounds{
      theme.root && own_theme ? find_descendant(*theme.root, "bgFillStyleLst") : nullptr, &theme.rels, theme.path};
  page.background = convert_background(slide_tree, slide_map, slide_path, work.media, colors, theme_backgrounds);
  // A slide without a background of its own shows its layout's, else its master's;
  // leaving them out would turn a dark deck white under its light text.
  if (!page.background && !find_descendant(slide_tree, "bg")) {
    if (layout_tree && layout_path && find_descendant(*layout_tree, "bg")) {
      page.background = convert_background(*layout_tree, read_relationships(layout_rels), *layout_path, work.media,
                                           colors, theme_backgrounds);
    } else if (master_tree && master_path) {
      page.background = convert_background(*master_tree, read_relationships(master_rels), *master_path, work.media,
                                           colors, theme_backgrounds);
    }
  }
  return page;
}

}  // namespace pptd::convert
