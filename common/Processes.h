#pragma once
// The running processes of this machine, read from /proc, with the path of
// their executable and their owner.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vel {

class TProcess {
 public:
  // Stores id and name and queries path and owner.
  TProcess(uint32_t AID, std::string AName);

  // Reads the executable's folder and the owner's login name. A process whose
  // entries cannot be read (another user's, or one that ended) keeps an empty
  // path or user.
  void Query();
  // Path + "/" + Name, or Name alone when Path is empty.
  std::string Fullname() const;

  uint32_t ID;
  std::string Path;
  std::string Name;
  std::string User;
  std::string Domain;  // Linux accounts have no domain: always empty
};

class TProcesses {
 public:
  // Clears the list and adds every running process in ascending id order.
  void ReadSystem();
  // Index of the entry with that id, or of a new entry (which queries path
  // and owner).
  int Add(uint32_t AID, const std::string& AName);
  // The first process with that id / with that name ignoring case.
  bool Find(uint32_t AProcessID, TProcess*& AProcess) const;
  bool Find(const std::string& AName, TProcess*& AProcess) const;
  // Index of the first match; -1 when none.
  int IndexOf(uint32_t AProcessID) const;
  int IndexOf(const std::string& AName) const;
  void Clear();
  // Throws std::out_of_range.
  TProcess& GetItem(int Index) const;
  // The entry's text: the id in decimal, "=", the name.
  const std::string& GetEntry(int Index) const;
  int Count() const { return static_cast<int>(entries_.size()); }

  // The executable's file name of a process: from /proc/PID/exe, else (not
  // readable) from its command line, else its short kernel name.
  static std::string ExecutableName(uint32_t pid);

 private:
  struct Entry {
    std::string text;
    std::unique_ptr<TProcess> process;
  };
  std::vector<Entry> entries_;
};

}  // namespace vel
