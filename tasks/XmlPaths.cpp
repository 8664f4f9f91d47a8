/*
 * Finds elements in a pugixml tree, either along a path of child names or by one name at any
 * depth. All gathers the matches through the recursive Collect, and First and FirstWith choose
 * from its complete list. Descendants recurses on its own. A null start node gives no matches.
 */
#include "tasks/XmlPaths.h"

namespace vel::xmlpaths {

namespace {

void Collect(const pugi::xml_node& node, const std::vector<std::string>& path, std::size_t step,
             std::vector<pugi::xml_node>& found) {
  // Each name of the path has been matched. An empty path therefore yields the start node itself.
  if (step == path.size()) {
    found.push_back(node);
    return;
  }
  for (pugi::xml_node child : node.children(path[step].c_str())) Collect(child, path, step + 1, found);
}

}  // namespace

std::vector<pugi::xml_node> All(const pugi::xml_node& from, const std::vector<std::string>& path) {
  std::vector<pugi::xml_node> found;
  if (from) Collect(from, path, 0, found);
  return found;
}

pugi::xml_node First(const pugi::xml_node& from, const std::vector<std::string>& path) {
  const std::vector<pugi::xml_node> found = All(from, path);
  return found.empty() ? pugi::xml_node() : found.front();
}

pugi::xml_node FirstWith(const pugi::xml_node& from, const std::vector<std::string>& path, const char* attribute,
                         const std::string& value) {
  for (const pugi::xml_node& node : All(from, path)) {
    // pugixml reads a missing attribute as "", so an empty value also matches elements without the
    // attribute.
    if (node.attribute(attribute).value() == value) return node;
  }
  return {};
}

std::vector<pugi::xml_node> Descendants(const pugi::xml_node& from, const std::string& name) {
  std::vector<pugi::xml_node> found;
  if (!from) return found;
  for (pugi::xml_node child : from.children()) {
    if (child.type() != pugi::node_element) continue;
    // The child goes in before its own descendants, which keeps document order.
    if (name == child.name()) found.push_back(child);
    const std::vector<pugi::xml_node> inner = Descendants(child, name);
    found.insert(found.end(), inner.begin(), inner.end());
  }
  return found;
}

}  // namespace vel::xmlpaths
