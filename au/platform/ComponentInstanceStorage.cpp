#include "Components.h"

// The instance functions of the Component Manager: the instance record is the host's, these only
// read and write the fields a component may reach.

extern "C" {

void SetComponentInstanceStorage(ComponentInstance aComponentInstance, Handle theStorage) {
    if (aComponentInstance != nullptr) {
        aComponentInstance->storage = theStorage;
    }
}

Handle GetComponentInstanceStorage(ComponentInstance aComponentInstance) {
    return aComponentInstance != nullptr ? aComponentInstance->storage : nullptr;
}

OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle, Handle, Handle) {
    auto* instance = reinterpret_cast<ComponentInstance>(aComponent);
    if (instance == nullptr) {
        return static_cast<OSErr>(invalidComponentID);
    }
    if (cd != nullptr) {
        *cd = instance->description;
    }
    return noErr;
}

} // extern "C"
