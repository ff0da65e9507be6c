#pragma once

// The Component Manager pieces an Audio Unit component sees: the parameter record of a component
// call, the instance handle, its storage and the standard selectors.
//
// Layout of ComponentParameters for the 64-bit target (the host-side packer uses the same one):
//   offset 0  UInt8  flags      0
//   offset 1  UInt8  paramSize  bytes of argument slots in use: 8 * number of arguments
//   offset 2  SInt16 what       the selector
//   offset 4  UInt32 padding    0
//   offset 8  long   params[]   one 8-byte slot per argument, the LAST argument in params[0] and
//                               the first in params[n - 1]; each argument's bytes are copied to
//                               the start of its slot (little-endian: the low bytes), the rest 0.
// The instance handle a call is made for is not among the arguments; the Component Manager passes
// the instance storage beside the record instead.

#include "MacTypes.h"

struct ComponentParameters {
    UInt8 flags;
    UInt8 paramSize;
    SInt16 what;
    UInt32 padding;
    long params[1];
};
static_assert(sizeof(long) == 8, "the slot layout above is the 64-bit one");
static_assert(__builtin_offsetof(ComponentParameters, params) == 8, "argument slots at offset 8");

struct ComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};

// One open instance as the Component Manager keeps it: the storage the component sets on open and
// the registered description of its component. Created and owned by the host side.
struct ComponentInstanceRecord {
    Handle storage;
    ComponentDescription description;
};
typedef ComponentInstanceRecord* ComponentInstance;

// A component handle; an instance handle may stand for its component, as on the original system.
struct ComponentRecord;
typedef ComponentRecord* Component;

enum : SInt16 {
    kComponentOpenSelect = -1,
    kComponentCloseSelect = -2,
    kComponentCanDoSelect = -3,
    kComponentVersionSelect = -4,
    kComponentRegisterSelect = -5,
    kComponentTargetSelect = -6,
    kComponentUnregisterSelect = -7,
};

enum : OSStatus {
    invalidComponentID = -3000,
    badComponentSelector = static_cast<OSStatus>(0x80008002u),
};

extern "C" {
void SetComponentInstanceStorage(ComponentInstance aComponentInstance, Handle theStorage);
Handle GetComponentInstanceStorage(ComponentInstance aComponentInstance);
OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName,
                       Handle componentInfo, Handle componentIcon);
}
