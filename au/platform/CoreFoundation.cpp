/*
 * Implements reference-counted strings, data, numbers and dictionaries on a common header with a
 * type tag and a count. A successful create call returns an object with a count of one that
 * belongs to the caller; the release that takes the count to zero deletes it, and a dictionary
 * then releases its keys and values in turn. Dictionary keys are matched through CFEqual, so two
 * string objects with the same text are the same key. Counts are atomic and the constant-string
 * table is locked, but dictionary contents are not, so threads sharing a changing dictionary need
 * their own lock.
 */
#include "CoreFoundation.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Every object starts with this header. Constant strings have no count and are never freed.
struct CFObject {
    explicit CFObject(CFTypeID t) : type(t) {}
    virtual ~CFObject() = default;
    const CFTypeID type;
    // Starts at one, the reference held by whoever created the object.
    std::atomic<long> references{1};
    // Set while the constant-string table is locked, before the string is handed out; CFRetain and
    // CFRelease then leave the count alone.
    bool immortal = false;
};

namespace {
// The tags must stay distinct, because CFEqual and isType choose a cast by them.
enum : CFTypeID { typeString = 7, typeData = 20, typeNumber = 22, typeDictionary = 18 };
} // namespace

struct __CFString : CFObject {
    explicit __CFString(std::string t) : CFObject(typeString), text(std::move(t)) {}
    std::string text;
};

struct __CFData : CFObject {
    __CFData(const UInt8* b, CFIndex n) : CFObject(typeData), bytes(b, b + n) {}
    std::vector<UInt8> bytes;
};

// Integers are held as SInt64 and floating values as Float64, as given.
struct __CFNumber : CFObject {
    __CFNumber() : CFObject(typeNumber) {}
    // Tells which of the two fields below holds the value; the other stays zero.
    bool isFloat = false;
    SInt64 integer = 0;
    Float64 real = 0.0;
};

struct __CFDictionary : CFObject {
    __CFDictionary() : CFObject(typeDictionary) {}
    // Each pair owns one reference to its key and one to its value, given back here.
    ~__CFDictionary() override {
        for (auto& entry : entries) {
            CFRelease(entry.first);
            CFRelease(entry.second);
        }
    }
    // Kept in insertion order and searched from the front, so a lookup costs time in proportion to
    // the size. CFDictionarySetValue replaces the value of an equal key, which keeps keys unique.
    std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
};

namespace {

// The untyped pointer was made from a derived object, so this cast depends on CFObject being the
// first and only base of each type.
const CFObject* object(CFTypeRef cf) {
    return static_cast<const CFObject*>(cf);
}

bool isType(CFTypeRef cf, CFTypeID type) {
    return cf != nullptr && object(cf)->type == type;
}

std::pair<CFTypeRef, CFTypeRef>* findEntry(CFDictionaryRef dict, const void* key) {
    // Reading and writing callers share this search, so constness is dropped here; callers that
    // were given a const dictionary must not change the entry.
    auto* d = const_cast<__CFDictionary*>(dict);
    for (auto& entry : d->entries) {
        if (CFEqual(entry.first, key)) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0};

CFTypeRef CFRetain(CFTypeRef cf) {
    auto* o = const_cast<CFObject*>(object(cf));
    if (!o->immortal) {
        // Relaxed order is enough, since the caller already holds a reference that keeps the
        // object alive.
        o->references.fetch_add(1, std::memory_order_relaxed);
    }
    return cf;
}

void CFRelease(CFTypeRef cf) {
    auto* o = const_cast<CFObject*>(object(cf));
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the object is
    // deleted.
    if (!o->immortal && o->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete o;
    }
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
    const CFObject* o = object(cf);
    return o->immortal ? std::numeric_limits<CFIndex>::max() : o->references.load();
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
    return object(cf)->type;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    if (a == b) {
        return true;
    }
    if (a == nullptr || b == nullptr || object(a)->type != object(b)->type) {
        return false;
    }
    switch (object(a)->type) {
    case typeString:
        return static_cast<CFStringRef>(a)->text == static_cast<CFStringRef>(b)->text;
    case typeData:
        return static_cast<CFDataRef>(a)->bytes == static_cast<CFDataRef>(b)->bytes;
    case typeNumber: {
        auto* x = static_cast<CFNumberRef>(a);
        auto* y = static_cast<CFNumberRef>(b);
        const double xv = x->isFloat ? x->real : static_cast<double>(x->integer);
        const double yv = y->isFloat ? y->real : static_cast<double>(y->integer);
        // Two integers are compared as integers, because as doubles 9007199254740992 and
        // 9007199254740993 would look equal. If either side is real, both are compared as doubles.
        return x->isFloat || y->isFloat ? xv == yv : x->integer == y->integer;
    }
    // Dictionaries end up here, so two separate ones are unequal even with the same contents.
    default:
        return false;
    }
}

CFTypeID CFStringGetTypeID(void) {
    return typeString;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding) {
    return cStr == nullptr ? nullptr : new __CFString(cStr);
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding) {
    // The extra byte is for the terminating NUL: a text of 4 bytes needs a buffer of at least 5.
    if (!isType(theString, typeString) || buffer == nullptr || bufferSize <= 0 ||
        theString->text.size() + 1 > static_cast<std::size_t>(bufferSize)) {
        return false;
    }
    std::memcpy(buffer, theString->text.c_str(), theString->text.size() + 1);
    return true;
}

CFIndex CFStringGetLength(CFStringRef theString) {
    return static_cast<CFIndex>(theString->text.size());
}

CFStringRef __CFStringMakeConstantString(const char* cStr) {
    static std::mutex lock;
    // The table is allocated and never deleted, so constant strings stay usable even while static
    // objects are being destroyed at exit.
    static std::map<std::string, __CFString*>* table = new std::map<std::string, __CFString*>;
    std::lock_guard<std::mutex> guard(lock);
    // Indexing inserts a null pointer for a new text, so null below means first use; the reference
    // writes the new string straight into the table.
    __CFString*& entry = (*table)[cStr];
    if (entry == nullptr) {
        entry = new __CFString(cStr);
        entry->immortal = true;
    }
    return entry;
}

CFTypeID CFDataGetTypeID(void) {
    return typeData;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    // A null pointer is accepted with length zero, which is what an empty vector may pass.
    if (length < 0 || (bytes == nullptr && length > 0)) {
        return nullptr;
    }
    return new __CFData(bytes, length);
}

CFIndex CFDataGetLength(CFDataRef theData) {
    return static_cast<CFIndex>(theData->bytes.size());
}

const UInt8* CFDataGetBytePtr(CFDataRef theData) {
    return theData->bytes.data();
}

CFTypeID CFNumberGetTypeID(void) {
    return typeNumber;
}

// valuePtr must point to a value of exactly the type theType names, since it is read through that
// type.
CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr) {
    auto* n = new __CFNumber;
    switch (theType) {
    case kCFNumberSInt32Type:
        n->integer = *static_cast<const SInt32*>(valuePtr);
        break;
    case kCFNumberSInt64Type:
        n->integer = *static_cast<const SInt64*>(valuePtr);
        break;
    case kCFNumberFloat32Type:
        n->isFloat = true;
        n->real = *static_cast<const Float32*>(valuePtr);
        break;
    case kCFNumberFloat64Type:
        n->isFloat = true;
        n->real = *static_cast<const Float64*>(valuePtr);
        break;
    default:
        delete n;
        return nullptr;
    }
    return n;
}

namespace {
// Whether a double converts to SInt64 without overflow (a NaN does not).
bool fitsSInt64(Float64 r) {
    // The lower bound is -2^63, which is itself a valid SInt64. The upper bound 2^63 is excluded
    // because the largest SInt64 is one less and has no exact double. A NaN fails both
    // comparisons.
    return r >= -9223372036854775808.0 && r < 9223372036854775808.0;
}
} // namespace

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
    const bool isFloat = number->isFloat;
    // A real beyond the 64-bit range converts to no integer at all; it reads as 0, not exact.
    const bool integral = !isFloat || fitsSInt64(number->real);
    // The range test must precede the cast, because converting an out-of-range real to an integer
    // is undefined.
    const SInt64 i = !isFloat ? number->integer : integral ? static_cast<SInt64>(number->real) : 0;
    const Float64 r = isFloat ? number->real : static_cast<Float64>(number->integer);
    switch (theType) {
    case kCFNumberSInt32Type: {
        const auto v = static_cast<SInt32>(i);
        *static_cast<SInt32*>(valuePtr) = v;
        // Storing comes before judging: 4294967297 leaves 1 in the target and returns false since
        // 1 differs from the full value. A real 2.5 leaves 2 and fails the last comparison.
        return integral && v == i && (!isFloat || r == static_cast<Float64>(i));
    }
    case kCFNumberSInt64Type:
        *static_cast<SInt64*>(valuePtr) = i;
        return integral && (!isFloat || r == static_cast<Float64>(i));
    case kCFNumberFloat32Type: {
        const auto v = static_cast<Float32>(r);
        *static_cast<Float32*>(valuePtr) = v;
        // 0.5 survives the narrowing and counts as exact, the double 0.1 does not. NaN needs its
        // own test because it never equals itself.
        return static_cast<Float64>(v) == r || std::isnan(r);
    }
    case kCFNumberFloat64Type:
        *static_cast<Float64*>(valuePtr) = r;
        // The largest SInt64 rounds up to 2^63 as a double, so the range is checked before casting
        // back; that value returns false.
        return isFloat || (fitsSInt64(r) && static_cast<SInt64>(r) == i);
    default:
        return false;
    }
}

CFTypeID CFDictionaryGetTypeID(void) {
    return typeDictionary;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks*,
                                                 const CFDictionaryValueCallBacks*) {
    return new __CFDictionary;
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    if (auto* entry = findEntry(theDict, key)) {
        // Retained first because value may be the very object already stored, which the release
        // could otherwise free.
        CFRetain(value);
        CFRelease(entry->second);
        // The key stored first stays in place; the equal key passed in is neither stored nor
        // retained.
        entry->second = value;
        return;
    }
    theDict->entries.emplace_back(key, value); // retained only once stored
    CFRetain(key);
    CFRetain(value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key) {
    auto& entries = theDict->entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (CFEqual(it->first, key)) {
            CFRelease(it->first);
            CFRelease(it->second);
            entries.erase(it);
            // Keys are unique, so one removal is enough, and erase has made the iterator invalid
            // for another step.
            return;
        }
    }
}

// The result is borrowed: a caller that needs it after the entry is replaced or the dictionary
// freed must retain it.
const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key) {
    const auto* entry = findEntry(theDict, key);
    return entry != nullptr ? entry->second : nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key) {
    return findEntry(theDict, key) != nullptr;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
    return static_cast<CFIndex>(theDict->entries.size());
}

} // extern "C"
