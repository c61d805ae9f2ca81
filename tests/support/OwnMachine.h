#pragma once
// A machine of a test's own.
#include "runtime/Machine.h"

namespace vltest {

// A null machine of the test's own for the object's span: the parts the test
// installs (SetDialogService(), SetPlugInLoader(), ...) go with it. Declare
// it after the parts, so they outlive it. Not for a program whose tests run
// on the desktop machine's files: the files would be the null ones.
struct OwnNullMachine {
  vl::Machine machine;
  vl::MachineScope scope{machine};
};

}  // namespace vltest
