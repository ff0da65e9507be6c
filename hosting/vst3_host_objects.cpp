/*
 * Gives a VST3 plug-in the objects it expects from its host: an application, a handler for edits,
 * a byte stream in memory and lists of parameter changes. The handler records edits and restart
 * flags for the host to look at later. Vst3ParameterChanges owns a fixed number of Vst3ParamQueue
 * objects and hands them out in order, one for each parameter, with the room for points set at
 * construction. The functions at the end convert UTF-16 text and class ids to and from plain
 * strings.
 */
#include "vst3_host_objects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tovrane::hosting {

using namespace vst3;

tresult PLUGIN_API Vst3HostApplication::getName(String128 name) {
    if (name == nullptr) {
        return kInvalidArgument;
    }
    vst3SetText("tovrane", name);
    return kResultOk;
}

tresult PLUGIN_API Vst3HostApplication::createInstance(TUID /*cid*/, TUID /*iid*/, void** object) {
    // Nothing can be created through this host; the pointer is cleared so that the caller is not
    // left with a stale one.
    if (object != nullptr) {
        *object = nullptr;
    }
    return kNoInterface;
}

tresult PLUGIN_API Vst3ComponentHandler::beginEdit(ParamID /*id*/) {
    return kResultOk;
}

tresult PLUGIN_API Vst3ComponentHandler::performEdit(ParamID id, ParamValue value) {
    // Guards edits_ against edits(), which may copy the list on another thread.
    std::lock_guard<std::mutex> lock(mutex_);
    edits_.push_back({id, value});
    return kResultOk;
}

tresult PLUGIN_API Vst3ComponentHandler::endEdit(ParamID /*id*/) {
    return kResultOk;
}

tresult PLUGIN_API Vst3ComponentHandler::restartComponent(int32 flags) {
    // Flags add up over calls: 1 and then 4 leave both bits set.
    restartFlags_.fetch_or(flags, std::memory_order_relaxed);
    return kResultOk;
}

std::vector<Vst3ComponentHandler::Edit> Vst3ComponentHandler::edits() const {
    // The copy is made under the lock, so the caller can walk it while further edits arrive.
    std::lock_guard<std::mutex> lock(mutex_);
    return edits_;
}

Vst3MemoryStream::Vst3MemoryStream(std::vector<unsigned char> bytes, std::size_t chunkLimit)
    : bytes_(std::move(bytes)), chunkLimit_(chunkLimit) {}

tresult PLUGIN_API Vst3MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead != nullptr) {
        *numBytesRead = 0;
    }
    if (buffer == nullptr || numBytes < 0) {
        return kInvalidArgument;
    }
    // The subtraction is unsigned and relies on position_ not passing bytes_.size(), which write()
    // and seek() see to. At the end n is 0 and the result is still kResultOk, so only the count
    // tells the caller.
    std::size_t n = std::min(static_cast<std::size_t>(numBytes), bytes_.size() - position_);
    // A limit makes reads come up short: with 3, a request for 10 bytes gives at most 3 and the
    // caller has to ask again. Zero means no limit.
    if (chunkLimit_ != 0) {
        n = std::min(n, chunkLimit_);
    }
    if (n > 0) {
        std::memcpy(buffer, bytes_.data() + position_, n);
    }
    position_ += n;
    if (numBytesRead != nullptr) {
        *numBytesRead = static_cast<int32>(n);
    }
    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten != nullptr) {
        *numBytesWritten = 0;
    }
    if (buffer == nullptr || numBytes < 0) {
        return kInvalidArgument;
    }
    const auto* from = static_cast<const unsigned char*>(buffer);
    // Bytes from position_ on are overwritten and the stream grows only past its end: 4 bytes
    // written at position 8 of 10 leave 12.
    const std::size_t end = position_ + static_cast<std::size_t>(numBytes);
    if (end > bytes_.size()) {
        bytes_.resize(end);
    }
    std::copy(from, from + numBytes, bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ = end;
    if (numBytesWritten != nullptr) {
        *numBytesWritten = numBytes;
    }
    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    int64 base = 0;
    switch (mode) {
    case kIBSeekSet:
        break;
    case kIBSeekCur:
        base = static_cast<int64>(position_);
        break;
    case kIBSeekEnd:
        base = static_cast<int64>(bytes_.size());
        break;
    default:
        return kInvalidArgument;
    }
    // In a stream of 10 bytes, kIBSeekEnd with -4 gives 6; a target before the start is refused
    // and position_ stays as it was.
    const int64 to = base + pos;
    if (to < 0) {
        return kInvalidArgument;
    }
    // Past the end is allowed, as for a file; a write there fills the gap with zeros.
    position_ = static_cast<std::size_t>(to);
    // Growing at once keeps position_ within the stream, as read() needs, even when no write
    // follows.
    if (position_ > bytes_.size()) {
        bytes_.resize(position_);
    }
    if (result != nullptr) {
        *result = to;
    }
    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::tell(int64* pos) {
    if (pos == nullptr) {
        return kInvalidArgument;
    }
    *pos = static_cast<int64>(position_);
    return kResultOk;
}

int32 PLUGIN_API Vst3ParamQueue::getPointCount() {
    return static_cast<int32>(points_.size());
}

tresult PLUGIN_API Vst3ParamQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= getPointCount()) {
        return kInvalidArgument;
    }
    sampleOffset = points_[static_cast<std::size_t>(index)].offset;
    value = points_[static_cast<std::size_t>(index)].value;
    return kResultOk;
}

// Points stay in offset order; a second point at an offset replaces the first, as hosts keep
// one value per frame.
tresult PLUGIN_API Vst3ParamQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    // Finds the first point not before sampleOffset. With points at 0 and 64, an offset of 32 is
    // inserted at index 1, while 64 replaces the value there.
    auto at = std::lower_bound(points_.begin(), points_.end(), sampleOffset,
                               [](const Point& p, int32 offset) { return p.offset < offset; });
    if (at != points_.end() && at->offset == sampleOffset) {
        at->value = value;
    } else {
        // Inserting into a full vector would allocate, so the point is refused and index left
        // alone. Replacing a value still works in a full queue.
        if (points_.size() == points_.capacity()) {
            return kResultFalse;
        }
        at = points_.insert(at, Point{sampleOffset, value});
    }
    index = static_cast<int32>(at - points_.begin());
    return kResultOk;
}

void Vst3ParamQueue::reset(ParamID id) {
    id_ = id;
    // Clearing keeps the capacity, which addPoint() takes as its limit.
    points_.clear();
}

Vst3ParameterChanges::Vst3ParameterChanges(int queueCapacity, int pointCapacity)
    : queues_(static_cast<std::size_t>(queueCapacity)) {
    for (Vst3ParamQueue& q : queues_) {
        q.reserve(static_cast<std::size_t>(pointCapacity));
    }
}

IParamValueQueue* PLUGIN_API Vst3ParameterChanges::getParameterData(int32 index) {
    // Queues from used_ on exist but are not handed out yet, so an index there gives null.
    return index >= 0 && index < used_ ? &queues_[static_cast<std::size_t>(index)] : nullptr;
}

// Returns the queue already in use for this id, so that a parameter has no second one, or else
// claims the next. Null means that all are taken, and index is then not written.
IParamValueQueue* PLUGIN_API Vst3ParameterChanges::addParameterData(const ParamID& id,
                                                                    int32& index) {
    for (int32 k = 0; k < used_; ++k) {
        if (queues_[static_cast<std::size_t>(k)].getParameterId() == id) {
            index = k;
            return &queues_[static_cast<std::size_t>(k)];
        }
    }
    if (used_ == static_cast<int32>(queues_.size())) {
        return nullptr;
    }
    index = used_;
    Vst3ParamQueue& q = queues_[static_cast<std::size_t>(used_++)];
    // Sets the id and drops points the queue may still hold.
    q.reset(id);
    return &q;
}

Vst3ParamQueue* Vst3ParameterChanges::queue(ParamID id) {
    int32 index = 0;
    // The cast holds because addParameterData() returns an element of queues_ or null; null goes
    // on to the caller.
    return static_cast<Vst3ParamQueue*>(addParameterData(id, index));
}

const Vst3ParamQueue* Vst3ParameterChanges::find(ParamID id) const {
    for (int32 k = 0; k < used_; ++k) {
        const Vst3ParamQueue& q = queues_[static_cast<std::size_t>(k)];
        if (q.id() == id) {
            return &q;
        }
    }
    return nullptr;
}

std::string vst3Text(const TChar* text, std::size_t capacity) {
    std::string out;
    // The capacity bounds text that has no closing zero, and null text gives an empty string.
    for (std::size_t k = 0; text != nullptr && k < capacity && text[k] != 0; ++k) {
        const char16 c = text[k];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Surrogate halves come out one by one; no plug-in text here needs more.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void vst3SetText(const std::string& from, TChar* to, std::size_t capacity) {
    std::size_t k = 0;
    // Leaves room for the closing zero: with a capacity of 4, "gain" is cut to "gai".
    for (; k < from.size() && k + 1 < capacity; ++k) {
        // Going through unsigned char keeps a byte such as 0xE9 from being sign-extended to
        // 0xFFE9.
        to[k] = static_cast<TChar>(static_cast<unsigned char>(from[k]));
    }
    to[k] = 0;
}

std::string vst3UidText(const Uid& uid) {
    std::string text;
    char hex[3];
    for (char8 b : uid.bytes) {
        // Without the cast to uint8, a negative char8 would widen to eight hex digits and not fit
        // in hex.
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(static_cast<uint8>(b)));
        text += hex;
    }
    return text;
}

} // namespace tovrane::hosting
