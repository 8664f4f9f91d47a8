#pragma once
// Element paths of the colour files walked step by step over the tree
// (prefixed names match literally, nothing is evaluated as XPath).
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace vel::xmlpaths {

// The elements reached from `from` through child elements of these names, in
// document order.
std::vector<pugi::xml_node> All(const pugi::xml_node& from, const std::vector<std::string>& path);

// The first of them in document order; an empty node when there is none.
pugi::xml_node First(const pugi::xml_node& from, const std::vector<std::string>& path);

// The first of them whose attribute `attribute` equals `value` exactly.
pugi::xml_node FirstWith(const pugi::xml_node& from, const std::vector<std::string>& path, const char* attribute,
                         const std::string& value);

// Every element of that name below `from` (at any depth), in document order.
std::vector<pugi::xml_node> Descendants(const pugi::xml_node& from, const std::string& name);

}  // namespace vel::xmlpaths
