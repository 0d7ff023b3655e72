#include "platform/PrivateFolder.h"

#include "platform/win32/WindowsApi.h"

#include <sddl.h>

#include <string>

namespace platform {

namespace {

// Full control for the folder's owner, the system and the administrators,
// inherited by what is made in it; nothing inherited from above.
constexpr wchar_t PRIVATE_FOLDER_ACL[] = L"D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

FolderCheck Fail(FolderState state, DWORD error) { return {state, "Windows error " + std::to_string(error)}; }

} // namespace

// Who else may write in an existing folder is a matter of its ACL, which is
// not judged here: an existing folder is taken as its administrator set it.
FolderCheck InspectFolder(const std::filesystem::path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return Fail(FolderState::Failed, error);
    const std::filesystem::path parent = folder.has_parent_path() ? folder.parent_path() : L".";
    const DWORD parentAttributes = GetFileAttributesW(parent.c_str());
    if (parentAttributes == INVALID_FILE_ATTRIBUTES) return Fail(FolderState::MissingParent, GetLastError());
    if ((parentAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return {FolderState::MissingParent, "not a folder"};
    return {FolderState::Missing, "not found"};
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return {FolderState::NotAFolder, "not a folder"};
  return {FolderState::Ready, ""};
}

FolderCheck PreparePrivateFolder(const std::filesystem::path& folder) {
  const FolderCheck found = InspectFolder(folder);
  if (found.state != FolderState::Missing) return found;
  SECURITY_ATTRIBUTES security{};
  security.nLength = sizeof security;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(PRIVATE_FOLDER_ACL, SDDL_REVISION_1,
                                                            &security.lpSecurityDescriptor, nullptr)) {
    return Fail(FolderState::Failed, GetLastError());
  }
  const BOOL made = CreateDirectoryW(folder.c_str(), &security);
  const DWORD error = GetLastError();
  LocalFree(security.lpSecurityDescriptor);
  if (!made) {
    if (error == ERROR_ALREADY_EXISTS) return InspectFolder(folder);
    return Fail(error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? FolderState::NotWritable
                                                                              : FolderState::Failed,
                error);
  }
  return InspectFolder(folder);
}

} // namespace platform
