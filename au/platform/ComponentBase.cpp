/*
 * Turns the exception being handled into a component result code, and answers close, version and
 * can-do calls on an object that is already open.
 */
#include "ComponentBase.h"

#include <new>

std::mutex ComponentInitLocker::sComponentOpenMutex;

OSStatus StatusFromCurrentException() {
    try {
        // Rethrows the exception the caller is handling, so the clauses below can sort it by type;
        // with none in flight this ends in std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (OSStatus status) {
        return status;
    } catch (OSErr error) {
        // Handlers match without integer conversion, so an OSErr needs its own clause or it would
        // become -1.
        return static_cast<OSStatus>(error);
    } catch (...) {
        return -1;
    }
}

ComponentBase::ComponentBase(ComponentInstance inInstance) : mComponentInstance(inInstance) {}

ComponentBase::~ComponentBase() = default;

void ComponentBase::PostConstructor() {}

void ComponentBase::PreDestructor() {}

OSStatus ComponentBase::Version() {
    return 0;
}

ComponentDescription ComponentBase::GetComponentDescription() const {
    ComponentDescription description{};
    // If the lookup fails, the description stays zeroed.
    GetComponentInfo(reinterpret_cast<Component>(mComponentInstance), &description, nullptr,
                     nullptr, nullptr);
    return description;
}

bool ComponentBase::CanDo(SInt16 selector) {
    return selector == kComponentOpenSelect || selector == kComponentCloseSelect ||
           selector == kComponentCanDoSelect || selector == kComponentVersionSelect;
}

OSStatus ComponentBase::ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This) {
    switch (params->what) {
    case kComponentCloseSelect: // races with nothing: the host has stopped every other call
        // Must come before delete: virtual calls from a base destructor no longer reach derived
        // overrides.
        This->PreDestructor();
        delete This;
        return noErr;
    case kComponentVersionSelect: // any thread, any time: a constant answer
        return This->Version();
    case kComponentCanDoSelect: // any thread, any time: a constant answer
        // Selector -1 (open) gives 1, -5 (register) gives 0.
        return CanDo(ComponentArgument<SInt16>(params, 0)) ? 1 : 0;
    default:
        return badComponentSelector;
    }
}
