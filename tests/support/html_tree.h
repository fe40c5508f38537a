// A small, strict HTML reader for the tests of the web pages: the pages
// are read back into a tree of elements, so a test asks for an element by
// its id or class and compares its text with the data files. It is strict
// where a browser forgives: an end tag that closes no open element, an
// element left open, or an unknown entity is an error, so a page that is
// not well formed fails the test that reads it.
#pragma once

#include <cctype>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace html_testing {

struct Node {
  std::string name;  // empty for a text node
  std::map<std::string, std::string> attributes;
  std::string text;  // a text node's, entities decoded
  std::vector<std::unique_ptr<Node>> children;

  std::string Attribute(const std::string& key) const {
    const auto found = attributes.find(key);
    return found == attributes.end() ? std::string() : found->second;
  }
  bool HasClass(const std::string& cls) const {
    const std::string classes = " " + Attribute("class") + " ";
    return classes.find(" " + cls + " ") != std::string::npos;
  }
  // Every text inside, in document order.
  std::string Text() const {
    if (name.empty()) return text;
    std::string all;
    for (const auto& child : children) all += child->Text();
    return all;
  }
  // Elements inside (this one too) for which `match` holds, in order.
  template <typename Match>
  void Collect(const Match& match, std::vector<const Node*>& found) const {
    if (!name.empty() && match(*this)) found.push_back(this);
    for (const auto& child : children) child->Collect(match, found);
  }
  template <typename Match>
  std::vector<const Node*> All(const Match& match) const {
    std::vector<const Node*> found;
    Collect(match, found);
    return found;
  }
  std::vector<const Node*> ByName(const std::string& element) const {
    return All([&](const Node& n) { return n.name == element; });
  }
  std::vector<const Node*> ByClass(const std::string& cls) const {
    return All([&](const Node& n) { return n.HasClass(cls); });
  }
  // The element of that id; throws when there is none or more than one.
  const Node& ById(const std::string& id) const {
    const auto found = All([&](const Node& n) { return n.Attribute("id") == id; });
    if (found.size() != 1)
      throw std::runtime_error(std::to_string(found.size()) + " elements with the id " + id);
    return *found[0];
  }
  // The one element of `cls` inside this one.
  const Node& OneOfClass(const std::string& cls) const {
    const auto found = ByClass(cls);
    if (found.size() != 1)
      throw std::runtime_error(std::to_string(found.size()) + " elements of the class " + cls);
    return *found[0];
  }
};

inline void AppendUtf8(unsigned long code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// `raw` with its character references decoded; a bare "&" is an error.
inline std::string Decoded(const std::string& raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    const std::size_t end = raw.find(';', i);
    if (end == std::string::npos) throw std::runtime_error("a bare & in " + raw);
    const std::string entity = raw.substr(i + 1, end - i - 1);
    static const std::map<std::string, std::string> kNamed = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    if (entity.size() > 1 && entity[0] == '#') {
      const bool hex = entity[1] == 'x' || entity[1] == 'X';
      AppendUtf8(std::stoul(entity.substr(hex ? 2 : 1), nullptr, hex ? 16 : 10), out);
    } else if (kNamed.count(entity)) {
      out += kNamed.at(entity);
    } else {
      throw std::runtime_error("an unknown entity &" + entity + ";");
    }
    i = end;
  }
  return out;
}

inline bool IsVoid(const std::string& name) {
  for (const char* v : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                        "source", "track", "wbr"})
    if (name == v) return true;
  return false;
}

// Reads a whole page; throws std::runtime_error naming what is wrong.
inline std::unique_ptr<Node> Parse(const std::string& page) {
  auto root = std::make_unique<Node>();
  root->name = "#document";
  std::vector<Node*> open = {root.get()};
  std::size_t at = 0;
  auto add_text = [&](const std::string& raw) {
    if (raw.empty()) return;
    auto node = std::make_unique<Node>();
    node->text = Decoded(raw);
    open.back()->children.push_back(std::move(node));
  };
  while (at < page.size()) {
    const std::size_t lt = page.find('<', at);
    add_text(page.substr(at, lt == std::string::npos ? std::string::npos : lt - at));
    if (lt == std::string::npos) break;
    const std::size_t gt = page.find('>', lt);
    if (gt == std::string::npos) throw std::runtime_error("a tag that never ends");
    std::string tag = page.substr(lt + 1, gt - lt - 1);
    at = gt + 1;
    if (tag.starts_with("!")) continue;  // the doctype
    if (tag.starts_with("/")) {
      const std::string name = tag.substr(1);
      if (open.size() < 2 || open.back()->name != name)
        throw std::runtime_error("</" + name + "> closes <" + open.back()->name + ">");
      open.pop_back();
      continue;
    }
    const bool self_closing = tag.ends_with("/");
    if (self_closing) tag.pop_back();
    auto node = std::make_unique<Node>();
    std::size_t i = 0;
    while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i]))) node->name += tag[i++];
    while (i < tag.size()) {
      while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
      if (i == tag.size()) break;
      std::string key;
      while (i < tag.size() && tag[i] != '=' && !std::isspace(static_cast<unsigned char>(tag[i])))
        key += tag[i++];
      std::string value;
      if (i < tag.size() && tag[i] == '=') {
        ++i;
        if (i >= tag.size() || tag[i] != '"')
          throw std::runtime_error("the attribute " + key + " of <" + node->name + "> is not quoted");
        const std::size_t close = tag.find('"', i + 1);
        if (close == std::string::npos) throw std::runtime_error("an attribute that never ends");
        value = Decoded(tag.substr(i + 1, close - i - 1));
        i = close + 1;
      }
      if (node->attributes.count(key))
        throw std::runtime_error("the attribute " + key + " twice in <" + node->name + ">");
      node->attributes[key] = value;
    }
    Node* raw = node.get();
    open.back()->children.push_back(std::move(node));
    if (!self_closing && !IsVoid(raw->name)) open.push_back(raw);
  }
  if (open.size() != 1) throw std::runtime_error("<" + open.back()->name + "> is never closed");
  return root;
}

}  // namespace html_testing
