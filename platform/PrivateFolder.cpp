/*
 * Turns the outcome of a folder check into one line of text, quoting check.detail for the states
 * that use it.
 */
#include "platform/PrivateFolder.h"

namespace platform {

std::string DescribeFolderCheck(const FolderCheck& check) {
  switch (check.state) {
  case FolderState::Ready: return "";
  case FolderState::Missing: return "does not exist (" + check.detail + ")";
  case FolderState::MissingParent: return "the folder above it does not exist (" + check.detail + ")";
  case FolderState::NotAFolder: return "is not a folder";
  case FolderState::OpenToOthers:
    return "others may write in it (" + check.detail + "): refused; give it to its owner alone";
  case FolderState::NotWritable: return "not writable (" + check.detail + ")";
  // Failed leaves the switch, as would a value outside the enumeration, so both get the general
  // text below.
  case FolderState::Failed: break;
  }
  return "cannot be used (" + check.detail + ")";
}

} // namespace platform
