/*
 * Judges whether a folder can serve as a private one, and makes it when only its last part is
 * missing. PreparePrivateFolder acts on the state InspectFolder finds and inspects again after
 * creating, so both answer by the same rules. An existing folder is reported on but never changed.
 */
#include "platform/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

constexpr mode_t OWNER_ONLY = 0700;

FolderCheck Fail(FolderState state, int error) { return {state, std::strerror(error)}; }

} // namespace

FolderCheck InspectFolder(const std::filesystem::path& folder) {
  struct stat status {};
  // stat follows links, so a link to a folder is judged by its target.
  if (stat(folder.c_str(), &status) != 0) {
    const int error = errno;
    if (error == ENOTDIR) return {FolderState::MissingParent, "a part of the path is not a folder"};
    if (error != ENOENT) return Fail(FolderState::Failed, error);
    const std::filesystem::path parent = folder.has_parent_path() ? folder.parent_path() : ".";
    struct stat parentStatus {};
    if (stat(parent.c_str(), &parentStatus) != 0) return Fail(FolderState::MissingParent, errno);
    if (!S_ISDIR(parentStatus.st_mode)) return {FolderState::MissingParent, "not a folder"};
    return {FolderState::Missing, std::strerror(ENOENT)};
  }
  if (!S_ISDIR(status.st_mode)) return {FolderState::NotAFolder, "not a folder"};
  // Write permission for group or others is enough to refuse: 0775 gives "mode 0775", while 0755
  // passes, since reading is not judged.
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return {FolderState::OpenToOthers, std::string("mode ") + mode};
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) return Fail(FolderState::NotWritable, errno);
  return {FolderState::Ready, ""};
}

FolderCheck PreparePrivateFolder(const std::filesystem::path& folder) {
  const FolderCheck found = InspectFolder(folder);
  if (found.state != FolderState::Missing) return found;
  if (mkdir(folder.c_str(), OWNER_ONLY) != 0) {
    // Saved at once, because later calls may overwrite errno.
    const int error = errno;
    if (error == EEXIST) return InspectFolder(folder); // made by someone else meanwhile
    return Fail(error == EACCES || error == EROFS || error == EPERM ? FolderState::NotWritable : FolderState::Failed,
                error);
  }
  // mkdir's mode is narrowed by the process's mask; chmod's is not.
  if (chmod(folder.c_str(), OWNER_ONLY) != 0) return Fail(FolderState::Failed, errno);
  return InspectFolder(folder);
}

} // namespace platform
