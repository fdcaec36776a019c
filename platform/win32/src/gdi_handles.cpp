// GDI: the handle table, where every object is found by its handle, and the
// count of live objects of each kind.
#include "gdi_internal.h"

#include <deque>
#include <mutex>
#include <vector>

namespace win32::gdi {

// Objects live in slots of chunks allocated on demand, and a handle packs a mark bit, generation,
// slot index and kind. enter gives an object its slot and publishes the tag, retire clears the tag
// and waits for calls still holding the object, and dispose then deletes it and queues the index
// for reuse. Lookups take no lock; table_mutex serialises changes to the table.
std::atomic<Slot*> chunks[max_chunks];
std::atomic<std::uint64_t> plot_targets_epoch{0};

namespace {

std::mutex table_mutex;
// Never destroyed: objects may still be deleted from other static destructors
// when the process exits, after this file's own statics would be gone.
struct SlotBook {
    std::deque<std::uint32_t> free_slots;  // FIFO, so a freed index is reused late
    std::vector<std::uint32_t> generations;
};
SlotBook& book() {
    static SlotBook* b = new SlotBook;
    return *b;
}
std::uint32_t next_index = 0;

std::atomic<int> live_dcs{0}, live_bitmaps{0}, live_pens{0}, live_brushes{0}, live_fonts{0};

// Both enter and dispose ask this, so `stock` and a DC's `window` must be set before enter and
// stay the same until dispose, or the counts drift.
std::atomic<int>* counter(const Object* o) {
    if (o->stock) return nullptr;
    switch (o->kind) {
    case Kind::dc: return static_cast<const Dc*>(o)->window ? nullptr : &live_dcs;
    case Kind::bitmap: return &live_bitmaps;
    case Kind::pen: return &live_pens;
    case Kind::brush: return &live_brushes;
    case Kind::font: return &live_fonts;
    default: return nullptr;
    }
}

// The chunk is not checked for null, so the index must be one that enter has handed out.
Slot& slot(std::uint32_t index) {
    return chunks[index >> chunk_bits].load(std::memory_order_relaxed)[index & (chunk_size - 1)];
}

}  // namespace

bool enter(Object* obj) {
    std::lock_guard lock(table_mutex);
    auto& [free_slots, generations] = book();
    std::uint32_t index;
    // Freed indices wait until more than 1024 are queued or no new index is left.
    if (!free_slots.empty() && (free_slots.size() > 1024 || next_index >= max_chunks * chunk_size)) {
        index = free_slots.front();
        free_slots.pop_front();
    } else {
        if (next_index >= max_chunks * chunk_size) return false;
        index = next_index;
        std::size_t c = index >> chunk_bits;
        if (!chunks[c].load(std::memory_order_relaxed)) {
            Slot* fresh = new (std::nothrow) Slot[chunk_size];
            if (!fresh) return false;
            chunks[c].store(fresh, std::memory_order_release);
        }
        ++next_index;
        generations.push_back(0);
    }
    std::uint32_t gen = (generations[index] + 1) & 0xFFFFFF;
    // Generation 0 is skipped on wrap: 0xFFFFFF + 1 masks to 0 and becomes 1.
    if (gen == 0) gen = 1;
    generations[index] = gen;
    // A pen (kind 3) in slot 5 with generation 1 gets 0x8000000100000053.
    std::uint64_t v = handle_mark | (std::uint64_t(gen) << 32) | (std::uint64_t(index) << 4) | std::uint64_t(obj->kind);
    obj->handle = reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(v));
    Slot& s = slot(index);
    s.obj.store(obj, std::memory_order_relaxed);
    // Stored last, with release: a lookup that sees this tag also sees the object pointer.
    s.tag.store(v, std::memory_order_release);
    if (auto* n = counter(obj)) n->fetch_add(1, std::memory_order_relaxed);
    return true;
}

Object* retire(const void* handle) {
    std::uint64_t v;
    Slot* s = slot_of(handle, 0, v);
    if (!s) return nullptr;
    Object* obj;
    {
        std::lock_guard lock(table_mutex);
        // When two threads retire the same handle, the second finds the tag changed and gets null.
        if (s->tag.load(std::memory_order_relaxed) != v) return nullptr;
        s->tag.store(0, std::memory_order_seq_cst);
        obj = s->obj.load(std::memory_order_relaxed);
    }
    plot_targets_changed();
    // Calls that found it before it went are let finish.
    for (std::uint32_t n; (n = s->users.load(std::memory_order_seq_cst)) != 0;)
        s->users.wait(n, std::memory_order_acquire);
    return obj;
}

void dispose(Object* obj) {
    auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(obj->handle));
    auto index = std::uint32_t((v >> 4) & 0xFFFFFFF);
    // Must precede the delete, since counter reads the object.
    if (auto* n = counter(obj)) n->fetch_sub(1, std::memory_order_relaxed);
    delete obj;
    std::lock_guard lock(table_mutex);
    slot(index).obj.store(nullptr, std::memory_order_relaxed);
    book().free_slots.push_back(index);
}

int live_objects(Kind kind) {
    switch (kind) {
    case Kind::dc: return live_dcs.load();
    case Kind::bitmap: return live_bitmaps.load();
    case Kind::pen: return live_pens.load();
    case Kind::brush: return live_brushes.load();
    case Kind::font: return live_fonts.load();
    default: return 0;
    }
}

}  // namespace win32::gdi
