#include "share-extension/share_item.hpp"

#include <algorithm>

#include "base/json_writer.hpp"
#include "share-extension/share_constants.hpp"

namespace share {
namespace {

using base::json::Value;

Value toJson(const ShareItem& item) {
  Value v = Value::object();
  switch (item.kind) {
    case ShareItem::Kind::file:
      v.set("kind", "file").set("name", item.name).set("path", item.path);
      break;
    case ShareItem::Kind::text:
      v.set("kind", "text").set("text", item.text);
      break;
    case ShareItem::Kind::url:
      v.set("kind", "url").set("url", item.url);
      break;
  }
  return v;
}

// Two-space indentation, " : " between key and value; keys sorted byte-wise.
base::Result<void> writePretty(const Value& v, int depth, std::string& out) {
  const std::string pad(static_cast<std::size_t>(depth + 1) * 2, ' ');
  const std::string close(static_cast<std::size_t>(depth) * 2, ' ');
  switch (v.type()) {
    case Value::Type::Object: {
      std::vector<std::size_t> order(v.size());
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v.keys()[a] < v.keys()[b]; });
      if (order.empty()) {
        out += "{}";
        return {};
      }
      out += "{\n";
      for (std::size_t n = 0; n < order.size(); ++n) {
        out += pad;
        base::json::appendQuoted(out, v.keys()[order[n]]);
        out += " : ";
        if (auto r = writePretty(v.items()[order[n]], depth + 1, out); !r) return r;
        out += n + 1 < order.size() ? ",\n" : "\n";
      }
      out += close + "}";
      return {};
    }
    case Value::Type::Array: {
      if (v.size() == 0) {
        out += "[]";
        return {};
      }
      out += "[\n";
      for (std::size_t n = 0; n < v.size(); ++n) {
        out += pad;
        if (auto r = writePretty(v.items()[n], depth + 1, out); !r) return r;
        out += n + 1 < v.size() ? ",\n" : "\n";
      }
      out += close + "]";
      return {};
    }
    default: {
      auto scalar = base::json::write(v);
      if (!scalar) return scalar.failure();
      out += *scalar;
      return {};
    }
  }
}

}  // namespace

ShareItem ShareItem::file(std::string name, std::string path) {
  ShareItem item;
  item.kind = Kind::file;
  item.name = std::move(name);
  item.path = std::move(path);
  return item;
}

ShareItem ShareItem::plainText(std::string text) {
  ShareItem item;
  item.kind = Kind::text;
  item.text = std::move(text);
  return item;
}

ShareItem ShareItem::webURL(std::string url) {
  ShareItem item;
  item.kind = Kind::url;
  item.url = std::move(url);
  return item;
}

base::Result<std::string> manifestJson(const std::string& requestID, const std::vector<ShareItem>& items) {
  Value root = Value::object();
  Value list = Value::array();
  for (const ShareItem& item : items) list.push(toJson(item));
  root.set("version", kManifestVersion).set("id", requestID).set("items", std::move(list));
  std::string out;
  if (auto r = writePretty(root, 0, out); !r) return r.failure();
  return out;
}

}  // namespace share
