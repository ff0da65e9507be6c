#pragma once

// The component side of the Component Manager: the base of every component object, the open
// mutex, the reading of call arguments and the entry-point template that turns a component call
// into a call on the object. Errors travel inside as thrown OSStatus values and leave as results.

#include <cstring>
#include <memory>
#include <mutex>

#include "Components.h"

// The arguments of a component call that takes `needed` of them, counted once: a call that reads
// several arguments checks the record a single time. Throws paramErr when the record holds fewer.
class ComponentArguments {
  public:
    ComponentArguments(const ComponentParameters* params, int needed)
        : mParams(params), mCount(params->paramSize / static_cast<int>(sizeof(long))) {
        if (needed < 0 || mCount < needed) {
            throw static_cast<OSStatus>(paramErr);
        }
    }
    // Argument i (0 = first, below `needed`); the slots hold the last argument first.
    template <typename T> T Get(int index) const {
        static_assert(sizeof(T) <= sizeof(long), "one argument per slot");
        T value;
        std::memcpy(&value, &mParams->params[mCount - 1 - index], sizeof(T));
        return value;
    }

  private:
    const ComponentParameters* mParams;
    int mCount;
};

// Reads argument i (0 = first) of a component call. Throws paramErr when the record has no such
// argument.
template <typename T> T ComponentArgument(const ComponentParameters* params, int index) {
    if (index < 0) {
        throw static_cast<OSStatus>(paramErr);
    }
    return ComponentArguments(params, index + 1).Get<T>(index);
}

// The result a component call gives for the exception being handled: -108 when out of memory,
// a thrown OSStatus or OSErr by value, -1 otherwise. Call only from inside a catch block.
OSStatus StatusFromCurrentException();

class ComponentBase {
  public:
    explicit ComponentBase(ComponentInstance inInstance);
    virtual ~ComponentBase();
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    // Called right after construction on open, and right before destruction on close.
    virtual void PostConstructor();
    virtual void PreDestructor();
    virtual OSStatus Version();

    ComponentDescription GetComponentDescription() const;

    // Close, version and can-do.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This);
    static bool CanDo(SInt16 selector);

  protected:
    ComponentInstance mComponentInstance;
};

// Serialises every open of the components in this module.
struct ComponentInitLocker {
    ComponentInitLocker() { sComponentOpenMutex.lock(); }
    ~ComponentInitLocker() { sComponentOpenMutex.unlock(); }
    ComponentInitLocker(const ComponentInitLocker&) = delete;
    ComponentInitLocker& operator=(const ComponentInitLocker&) = delete;
    static std::mutex sComponentOpenMutex;
};

template <class Class> class ComponentEntryPoint {
  public:
    static OSStatus Dispatch(ComponentParameters* params, Class* obj) {
        if (params == nullptr) {
            return paramErr;
        }
        try {
            if (params->what == kComponentOpenSelect) { // before any other call on the instance
                return Open(params);
            }
            if (obj == nullptr) {
                return invalidComponentID;
            }
            return Class::ComponentEntryDispatch(params, obj);
        } catch (...) {
            return StatusFromCurrentException();
        }
    }

  private:
    // The instance is stored only once it is fully built; a failed construction frees its memory.
    // Cold: it runs once per instance, and kept apart it leaves every other call a short path.
    [[gnu::cold]] static OSStatus Open(ComponentParameters* params) {
        ComponentInitLocker lock;
        const auto instance = ComponentArgument<ComponentInstance>(params, 0);
        if (instance == nullptr) {
            return paramErr; // nowhere to store an instance
        }
        std::unique_ptr<Class> object(new Class(instance));
        object->PostConstructor();
        SetComponentInstanceStorage(instance, reinterpret_cast<Handle>(object.release()));
        return noErr;
    }
};
