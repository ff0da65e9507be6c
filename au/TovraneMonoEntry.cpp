#include "TovraneMono.h"

// The component's entry: the Component Manager calls it for every selector of every instance.
extern "C" __attribute__((visibility("default"))) OSStatus
TovraneMonoEntry(ComponentParameters* params, TovraneMono* obj) {
    return ComponentEntryPoint<TovraneMono>::Dispatch(params, obj);
}
