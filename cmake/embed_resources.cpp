// Build-time tool: writes a C++ source holding the bytes of every resource
// file, with a table sorted by lower-case name for binary search at run time.
// It also checks the design manifests (design/<folder>/*_DESIGN.json and
// *_DESIGNS.json): every script a manifest names must be a resource, or the
// build fails, so a design document can never name a script that the
// program does not carry.
// Usage: embed_resources OUT.cpp RESOURCE_ROOT LIST_FILE
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

static std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

static bool IsDesignManifest(const std::string& relLower) {
  if (!relLower.starts_with("design/")) return false;
  for (const std::string suffix : {"_design.json", "_designs.json"})
    if (relLower.ends_with(suffix)) return true;
  return false;
}

// Checks one manifest; the faults found, each a readable sentence.
static std::vector<std::string> CheckManifest(const std::string& bytes, const std::map<std::string, size_t>& names) {
  using nlohmann::json;
  std::vector<std::string> faults;
  json manifest;
  try {
    manifest = json::parse(bytes);
  } catch (const json::exception& e) {
    return {std::string("is no valid JSON: ") + e.what()};
  }
  const auto script = [&](const std::string& where, const json& id) {
    if (!id.is_string() || id.get<std::string>().empty()) {
      faults.push_back(where + " names no script");
    } else if (!names.count(Lower(id.get<std::string>()))) {
      faults.push_back(where + " names the script \"" + id.get<std::string>() + "\", which is not a resource");
    }
  };
  const auto design = [&](const json& entry) {
    if (!entry.is_object()) {
      faults.push_back("a design entry is no object");
      return;
    }
    const std::string id = entry.value("_id", std::string("(no _id)"));
    const auto views = entry.find("views");
    if (views != entry.end() && !views->is_object()) faults.push_back(id + ": \"views\" is no object");
    if (views != entry.end() && views->is_object()) {
      for (const auto& [name, view] : views->items()) {
        const std::string where = id + " view \"" + name + "\"";
        if (!view.is_object()) {
          faults.push_back(where + " is no object");
          continue;
        }
        script(where + " map", view.contains("map") ? view["map"] : json());
        if (const auto reduce = view.find("reduce"); reduce != view.end()) {
          // a name starting with "_" is one of the server's built-in reduces
          if (!reduce->is_string() || !reduce->get<std::string>().starts_with("_")) script(where + " reduce", *reduce);
        }
      }
    }
    for (const char* member : {"lists", "shows", "updates", "lib"}) {
      const auto found = entry.find(member);
      if (found == entry.end()) continue;
      if (!found->is_object()) {
        faults.push_back(id + ": \"" + member + "\" is no object");
        continue;
      }
      for (const auto& [name, resource] : found->items())
        script(id + " " + member + " \"" + name + "\"", resource);
    }
    if (const auto validate = entry.find("validate_doc_update"); validate != entry.end())
      script(id + " validate_doc_update", *validate);
  };
  if (manifest.is_object() && manifest.contains("designs")) {
    if (!manifest["designs"].is_array()) return {"\"designs\" is no array"};
    for (const auto& entry : manifest["designs"]) design(entry);
  } else {
    design(manifest);
  }
  return faults;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: embed_resources OUT.cpp ROOT LIST\n";
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path root = fs::weakly_canonical(argv[2]);
  std::ifstream list(argv[3]);
  std::vector<fs::path> files;
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) files.emplace_back(line);

  std::map<std::string, size_t> names;  // name -> file index
  std::ostringstream data;
  for (size_t i = 0; i < files.size(); ++i) {
    const fs::path& f = files[i];
    std::ifstream in(f, std::ios::binary);
    if (!in) {
      std::cerr << "embed_resources: cannot read " << f << "\n";
      return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string rel = Lower(fs::relative(fs::weakly_canonical(f), root).generic_string());
    std::string stem = Lower(f.filename().string());
    stem = stem.substr(0, stem.find('.'));
    for (const std::string& name : {stem, rel}) {
      auto [it, inserted] = names.emplace(name, i);
      if (!inserted && it->second != i) {
        std::cerr << "embed_resources: two resources are named \"" << name << "\": " << files[it->second]
                  << " and " << f << "\n";
        return 1;
      }
    }
    data << "static const unsigned char d" << i << "[] = {";
    for (size_t k = 0; k < bytes.size(); ++k) {
      if (k % 24 == 0) data << "\n";
      data << static_cast<unsigned>(static_cast<unsigned char>(bytes[k])) << ',';
    }
    data << "0};\nstatic constexpr std::size_t n" << i << " = " << bytes.size() << ";\n";
  }

  // Every name is known now: check the design manifests against them.
  bool manifestsSound = true;
  for (const fs::path& f : files) {
    const std::string rel = Lower(fs::relative(fs::weakly_canonical(f), root).generic_string());
    if (!IsDesignManifest(rel)) continue;
    std::ifstream in(f, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& fault : CheckManifest(bytes, names)) {
      std::cerr << "embed_resources: design manifest " << f.string() << ": " << fault << "\n";
      manifestsSound = false;
    }
  }
  if (!manifestsSound) return 1;

  std::ostringstream src;
  src << "// Generated by embed_resources. Do not edit.\n#include \"common/EmbeddedResources.h\"\n"
      << "#include <cstddef>\nnamespace {\n"
      << data.str() << "}\nnamespace vel::resdetail {\nconst EmbeddedEntry kEntries[] = {\n";
  for (const auto& [name, idx] : names)
    src << "  {\"" << name << "\", reinterpret_cast<const char*>(d" << idx << "), n" << idx << "},\n";
  src << "  {nullptr, nullptr, 0}};\nconst std::size_t kEntryCount = " << names.size() << ";\n}\n";

  // Only touch the output when it changed, so dependants are not rebuilt.
  const std::string text = src.str();
  {
    std::ifstream old(out, std::ios::binary);
    std::string prev((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (prev == text) return 0;
  }
  fs::create_directories(out.parent_path());
  std::ofstream o(out, std::ios::binary);
  o << text;
  return o ? 0 : 1;
}
