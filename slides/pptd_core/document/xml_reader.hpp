#pragma once
// A small XML pull reader for the package parts and the text markup. It keeps
// what a strict parser hides: raw attribute and text bytes, references as
// events of their own, empty-element tags as one event. No namespace
// processing, no entity expansion, DTDs skipped.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pptd {

enum class XmlEvent {
  Start,        // <name ...>
  End,          // </name>
  Empty,        // <name .../>
  Text,         // character data, raw (references come as their own events)
  CData,        // <![CDATA[...]]> contents
  Reference,    // &name; or &#...; (name() without "&" and ";")
  Comment,
  Declaration,  // <?xml ...?>
  ProcessingInstruction,
  DocType,
  Eof,
  Error,
};

struct XmlReaderOptions {
  // End tags must match their start tags; a stray end tag and open elements at
  // the end of input are errors. The text markup reader turns this off.
  bool check_end_names = true;
};

struct XmlRawAttribute {
  std::string_view name;
  std::string_view raw_value;  // between the quotes, not unescaped
  bool accepted = true;        // false: malformed, or a repeated name
};

class XmlPullReader {
 public:
  explicit XmlPullReader(std::string_view text, XmlReaderOptions options = {});

  // The next event; after Eof or Error every call repeats it.
  XmlEvent next();

  // Start/End/Empty: the tag name. Reference: the reference body.
  std::string_view name() const { return name_; }
  // Text, CData, Comment, PI, DocType: the raw content.
  std::string_view content() const { return content_; }
  // Attributes of the last Start or Empty event, in document order.
  const std::vector<XmlRawAttribute>& attributes() const { return attributes_; }
  const std::string& error() const { return error_; }
  std::size_t position() const { return pos_; }

 private:
  XmlEvent fail(std::string message);
  XmlEvent read_markup();
  XmlEvent read_tag();
  XmlEvent read_end_tag();
  void read_attributes(std::string_view body);

  std::string_view text_;
  XmlReaderOptions options_;
  std::size_t pos_ = 0;
  std::string_view name_;
  std::string_view content_;
  std::vector<XmlRawAttribute> attributes_;
  std::vector<std::string_view> open_;
  std::string error_;
  bool done_ = false;
  XmlEvent last_ = XmlEvent::Eof;
};

// The text of a reference body ("amp", "#65", "#x41"); none for an unknown
// entity or an invalid character reference.
std::optional<std::string> resolve_xml_reference(std::string_view body);

// Raw attribute or text bytes with the five predefined entities and character
// references replaced; none when a reference is unknown, invalid or unclosed.
std::optional<std::string> unescape_xml(std::string_view raw);

}  // namespace pptd
