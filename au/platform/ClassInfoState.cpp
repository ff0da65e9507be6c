// The class-info state: the dictionary a host stores for the unit and hands back to restore it.
//
// "data" holds one record per element that has parameters, each made of big-endian 32-bit words:
// scope, element, count, then count pairs of (parameter identifier, Float32 bit pattern).
// Restoring checks the whole dictionary and every record before anything changes, so a refused
// state leaves every parameter and the preset name as they were.

#include <cstring>
#include <string>
#include <vector>

#include "AUBase.h"

namespace {

// SaveState writes this under "version" and RestoreState demands the same number, so changing it
// makes every state saved under the old number refused.
constexpr SInt32 kClassInfoVersion = 0;

// Appends the most significant byte first whatever the machine's own byte order: 0x01020304
// becomes 01 02 03 04. wordAt is the inverse, so the two must change together.
void putWord(std::vector<UInt8>& out, UInt32 word) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<UInt8>(word >> shift));
    }
}

// Reads four bytes without a bounds check, so the caller must have checked the remaining length.
// Each byte is widened to UInt32 first, because a byte of 0x80 or more promoted to int would be
// shifted into the sign bit.
UInt32 wordAt(const UInt8* p) {
    return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]);
}

// Takes ownership of value and stores it under key.
void setOwned(CFMutableDictionaryRef dict, const char* key, CFTypeRef value) {
    CFDictionarySetValue(dict, __CFStringMakeConstantString(key), value);
    // The dictionary has taken its own reference, so this drops the creator's one and leaves the
    // dictionary as the owner.
    CFRelease(value);
}

void setNumber(CFMutableDictionaryRef dict, const char* key, SInt32 value) {
    setOwned(dict, key, CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value));
}

// The null test has to come first, because CFGetTypeID reads the object's header.
bool isA(CFTypeRef value, CFTypeID type) {
    return value != nullptr && CFGetTypeID(value) == type;
}

// The SInt32 under key, false when missing, not a number or not an exact 32-bit integer.
bool numberAt(CFDictionaryRef dict, const char* key, SInt32& out) {
    const void* value = CFDictionaryGetValue(dict, __CFStringMakeConstantString(key));
    // A real number passes when it is whole: 1.0 reads as 1, while 1.5 is refused. In the refused
    // case out has already been overwritten with the truncated value, so callers must not rely on
    // it after false.
    return isA(value, CFNumberGetTypeID()) &&
           CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &out);
}

// One decoded parameter, copied out of the bytes so that it can wait until the rest of the state
// has been checked.
struct SavedValue {
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterID id;
    AudioUnitParameterValue value;
};

// Checks every record of "data" against the unit's elements; fills values only when all fit.
bool parseParameterData(AUBase& unit, CFDataRef data, std::vector<SavedValue>& values) {
    const UInt8* p = CFDataGetBytePtr(data);
    const auto length = static_cast<std::size_t>(CFDataGetLength(data));
    if (length == 0 && unit.Globals()->GetNumberOfParameters() > 0) {
        return false; // the values of a unit with parameters are missing
    }
    std::size_t at = 0;
    // at never passes length, which keeps the unsigned subtractions below from wrapping around.
    while (at < length) {
        // A record header is three words, 12 bytes; a shorter tail refuses the whole state.
        if (length - at < 12) {
            return false;
        }
        const UInt32 scope = wordAt(p + at);
        const UInt32 elementIndex = wordAt(p + at + 4);
        const UInt32 count = wordAt(p + at + 8);
        at += 12;
        AUElement* element = nullptr;
        try {
            // An OSStatus thrown for the stored scope or index is turned into an ordinary refusal
            // here.
            element = unit.GetElement(scope, elementIndex);
        } catch (OSStatus) {
            return false;
        }
        // Dividing the remaining bytes avoids overflow: 0x20000001 * 8 would wrap to 8 in 32 bits
        // and look small enough. With 20 bytes left, 20 / 8 gives 2, so a count of 3 is refused. A
        // count below the element's own number is accepted.
        if (count > element->GetNumberOfParameters() || (length - at) / 8 < count) {
            return false;
        }
        for (UInt32 i = 0; i < count; ++i, at += 8) {
            const UInt32 id = wordAt(p + at);
            const UInt32 bits = wordAt(p + at + 4);
            if (!element->HasParameter(id)) {
                return false;
            }
            AudioUnitParameterValue value;
            // Copies the bit pattern instead of converting the number, so 0x3F800000 becomes 1.0.
            std::memcpy(&value, &bits, sizeof value);
            // Pairs read earlier stay in the list when a later one is refused, so the caller may
            // use values only after a true result.
            values.push_back({scope, elementIndex, id, value});
        }
    }
    return true;
}

// The caller owns the returned string and must release it. Element 12 gets the key "12".
CFStringRef decimalKey(UInt32 n) {
    return CFStringCreateWithCString(kCFAllocatorDefault, std::to_string(n).c_str(),
                                     kCFStringEncodingUTF8);
}

} // namespace

// The caller receives the new dictionary's creation reference through outData and has to release
// it.
OSStatus AUBase::SaveState(CFPropertyListRef* outData) {
    const ComponentDescription description = GetComponentDescription();
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    setNumber(dict, "version", kClassInfoVersion);
    // The cast keeps the 32 bits of the unsigned code; RestoreState casts subtype and manufacturer
    // back before comparing.
    setNumber(dict, "type", static_cast<SInt32>(description.componentType));
    setNumber(dict, "subtype", static_cast<SInt32>(description.componentSubType));
    setNumber(dict, "manufacturer", static_cast<SInt32>(description.componentManufacturer));

    std::vector<UInt8> bytes;
    CFMutableDictionaryRef names = nullptr;
    for (AudioUnitScope s :
         {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        AUScope& scope = GetScope(s);
        // Created at the first named element, so a scope without names adds no entry, and a unit
        // without names gets no "element-name" at all.
        CFMutableDictionaryRef scopeNames = nullptr;
        for (UInt32 e = 0; e < scope.GetNumberOfElements(); ++e) {
            AUElement* element = scope.GetElement(e);
            const UInt32 count = element->GetNumberOfParameters();
            // An element without parameters writes no record. One with two parameters takes 12 + 2
            // * 8 = 28 bytes.
            if (count > 0) {
                putWord(bytes, s);
                putWord(bytes, e);
                putWord(bytes, count);
                // Relies on the element's identifiers running from 0 to count - 1.
                for (AudioUnitParameterID id = 0; id < count; ++id) {
                    const AudioUnitParameterValue value = element->GetParameter(id);
                    UInt32 bits;
                    std::memcpy(&bits, &value, sizeof bits);
                    putWord(bytes, id);
                    putWord(bytes, bits);
                }
            }
            if (element->GetName() != nullptr) {
                if (scopeNames == nullptr) {
                    scopeNames = CFDictionaryCreateMutable(kCFAllocatorDefault, 0,
                                                           &kCFTypeDictionaryKeyCallBacks,
                                                           &kCFTypeDictionaryValueCallBacks);
                }
                CFStringRef key = decimalKey(e);
                CFDictionarySetValue(scopeNames, key, element->GetName());
                CFRelease(key);
            }
        }
        if (scopeNames != nullptr) {
            if (names == nullptr) {
                names = CFDictionaryCreateMutable(kCFAllocatorDefault, 0,
                                                  &kCFTypeDictionaryKeyCallBacks,
                                                  &kCFTypeDictionaryValueCallBacks);
            }
            CFStringRef key = decimalKey(s);
            CFDictionarySetValue(names, key, scopeNames);
            CFRelease(key);
            // names now holds its own reference to the scope's dictionary, so the creation
            // reference goes.
            CFRelease(scopeNames);
        }
    }
    // With no parameters this stores a data object of length zero instead of leaving the key out,
    // because RestoreState refuses a state without "data".
    setOwned(dict, "data",
             CFDataCreate(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(bytes.size())));
    // Not passed to setOwned: the unit keeps its own reference to the preset name.
    CFDictionarySetValue(dict, CFSTR("name"), mPresetName);
    if (names != nullptr) {
        setOwned(dict, "element-name", names);
    }
    *outData = dict;
    return noErr;
}

OSStatus AUBase::RestoreState(CFPropertyListRef inData) {
    constexpr OSStatus refused = kAudioUnitErr_InvalidPropertyValue;
    if (!isA(inData, CFDictionaryGetTypeID())) {
        return refused;
    }
    const auto dict = static_cast<CFDictionaryRef>(inData);
    // The key's presence is enough to refuse, whatever its value.
    if (CFDictionaryContainsKey(dict, CFSTR("part"))) {
        return refused;
    }
    const ComponentDescription description = GetComponentDescription();
    SInt32 version = -1;
    SInt32 subtype = 0;
    SInt32 manufacturer = 0;
    if (!numberAt(dict, "version", version) || version != kClassInfoVersion ||
        !numberAt(dict, "subtype", subtype) ||
        static_cast<OSType>(subtype) != description.componentSubType ||
        !numberAt(dict, "manufacturer", manufacturer) ||
        static_cast<OSType>(manufacturer) != description.componentManufacturer) {
        return refused;
    }

    const void* data = CFDictionaryGetValue(dict, CFSTR("data"));
    std::vector<SavedValue> values;
    if (!isA(data, CFDataGetTypeID()) ||
        !parseParameterData(*this, static_cast<CFDataRef>(data), values)) {
        return refused;
    }
    const void* name = CFDictionaryGetValue(dict, CFSTR("name"));
    if (name != nullptr && !isA(name, CFStringGetTypeID())) {
        return refused;
    }

    // Element names: a dictionary of scopes, each a dictionary of element names.
    struct NamedElement {
        // Both pointers are borrowed; the name belongs to the incoming dictionary, which must
        // outlive the list.
        AUElement* element;
        CFStringRef name;
    };
    std::vector<NamedElement> named;
    if (const void* names = CFDictionaryGetValue(dict, CFSTR("element-name"))) {
        if (!isA(names, CFDictionaryGetTypeID())) {
            return refused;
        }
        // Looks up the scopes and elements the unit has instead of walking the stored keys, so
        // names for others are ignored, not refused. With two elements, a name under "2" is never
        // read.
        for (AudioUnitScope s :
             {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
            CFStringRef scopeKey = decimalKey(s);
            const void* scopeNames =
                CFDictionaryGetValue(static_cast<CFDictionaryRef>(names), scopeKey);
            // The key served only for the lookup; the value found belongs to the dictionary and
            // outlives it.
            CFRelease(scopeKey);
            if (scopeNames == nullptr) {
                continue;
            }
            if (!isA(scopeNames, CFDictionaryGetTypeID())) {
                return refused;
            }
            AUScope& scope = GetScope(s);
            for (UInt32 e = 0; e < scope.GetNumberOfElements(); ++e) {
                CFStringRef elementKey = decimalKey(e);
                const void* elementName =
                    CFDictionaryGetValue(static_cast<CFDictionaryRef>(scopeNames), elementKey);
                CFRelease(elementKey);
                if (elementName == nullptr) {
                    continue;
                }
                if (!isA(elementName, CFStringGetTypeID())) {
                    return refused;
                }
                named.push_back({scope.GetElement(e), static_cast<CFStringRef>(elementName)});
            }
        }
    }

    // Through the unit's own setter, which judges every value as it judges a host's.
    for (const SavedValue& v : values) {
        SetParameter(v.id, v.scope, v.element, v.value, 0);
    }
    // Elements without a stored name are not in the list and keep the name they have.
    for (const NamedElement& n : named) {
        n.element->SetName(n.name);
    }
    CFStringRef newName = name != nullptr ? static_cast<CFStringRef>(name) : CFSTR("Untitled");
    // Retained before the old name is released, since both can be the same object when a unit gets
    // its own saved state back; the other order could free it first.
    CFRetain(newName);
    CFRelease(mPresetName);
    mPresetName = newName;
    return noErr;
}
