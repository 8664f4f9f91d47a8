#pragma once
// Shows a file selected in the user's file manager (the FileManager1 D-Bus
// service's ShowItems); without such a service, opens the file's folder.
// Returns at once; the file manager answers later. Main thread.
#include <string>

namespace vel {

void RevealFile(const std::string& path);

}  // namespace vel
