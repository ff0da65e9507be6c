#include "TovraneMono.h"

// The component's entry: the Component Manager calls it for every selector of every instance.
// Which selectors may race with the render is noted at each one (AUBase.cpp, ComponentBase.cpp).
// The instance arrives as the untyped storage pointer the Component Manager keeps, and the entry
// is declared with exactly that type, since calling a function through a pointer of another type
// is undefined.
extern "C" __attribute__((visibility("default"))) OSStatus
TovraneMonoEntry(ComponentParameters* params, void* storage) {
    return ComponentEntryPoint<TovraneMono>::Dispatch(params, static_cast<TovraneMono*>(storage));
}
