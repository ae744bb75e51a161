// A reason as a value: an entry of the message catalogue and the values of
// its conversions, composed in a language only where it is shown
// (compose_reason, console/catalogue.h).  The host layer and the core build
// them alike: a host says what failed by naming the entry and handing over
// the system's own words, the path or a number as values, never a sentence
// of its own.  Depends on nothing but the C library and the catalogue's
// names.  Never prompts, never ends the run.
//
// The values are kept in the order the entry takes them.  A value is a text
// of the host's (UTF-8: a path, a number, the system's reason), or an entry
// of the catalogue, which may in turn take the values that follow it: a
// reason within a reason ("cannot read 12 bytes at offset 0: read:
// Input/output error") is its entry followed by its own values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "diskregen/messages.h"

constexpr int kReasonValues = 64;        // values of a reason and of the reasons within it
constexpr size_t kReasonTextSize = 4608;  // their texts: a path and more, NUL included

struct ReasonValue {
    uint16_t entry;  // the entry whose text this value is, MSG_COUNT for a text of the host's
    uint8_t takes;   // of an entry: how many of the values after it are its own (after theirs, the next)
    uint16_t text;   // of a text: where it begins in Reason::texts
};

// A Reason made anew, or zero-filled, holds no reason.
struct Reason {
    bool given = false;    // false: no reason
    MessageId id = MSG_COUNT;  // its entry, when given
    uint8_t count = 0;
    ReasonValue values[kReasonValues];
    uint16_t used = 0;  // bytes of texts in use
    char texts[kReasonTextSize];
};

// Whether r holds a reason: reason_set came, and no reason_clear since.
inline bool reason_given(const Reason& r) { return r.given; }

inline void reason_clear(Reason* r) {
    r->given = false;
    r->id = MSG_COUNT;
    r->count = 0;
    r->used = 0;
    r->texts[0] = '\0';
}

// Starts r afresh as entry id, without values yet.
inline void reason_set(Reason* r, MessageId id) {
    reason_clear(r);
    r->given = true;
    r->id = id;
}

// Appends a text of the host's (UTF-8) as the next value; one that does not
// fit is cut, one beyond kReasonValues dropped.
inline void reason_text(Reason* r, const char* text) {
    if (r->count >= kReasonValues) return;
    const size_t room = kReasonTextSize - r->used;
    if (room == 0) return;
    const char* t = text != nullptr ? text : "";
    size_t n = strlen(t);
    if (n > room - 1) n = room - 1;
    memcpy(r->texts + r->used, t, n);
    r->texts[r->used + n] = '\0';
    r->values[r->count++] = ReasonValue{static_cast<uint16_t>(MSG_COUNT), 0, r->used};
    r->used = static_cast<uint16_t>(r->used + n + 1);
}

// Appends a number, in decimal, or as 0x and eight hexadecimal digits.
inline void reason_number(Reason* r, unsigned long long n) {
    char digits[24];
    snprintf(digits, sizeof digits, "%llu", n);
    reason_text(r, digits);
}
inline void reason_hex32(Reason* r, uint32_t n) {
    char digits[16];
    snprintf(digits, sizeof digits, "0x%08X", static_cast<unsigned>(n));
    reason_text(r, digits);
}

// Appends entry id as the next value; it takes the takes values appended
// after it as its own.
inline void reason_entry(Reason* r, MessageId id, uint8_t takes = 0) {
    if (r->count >= kReasonValues) return;
    r->values[r->count++] = ReasonValue{static_cast<uint16_t>(id), takes, 0};
}

// The index after value i of r and the values within it.
inline int reason_value_end(const Reason& r, int i) {
    int pending = 1;
    while (pending > 0 && i < r.count) {
        --pending;
        if (r.values[i].entry != MSG_COUNT) pending += r.values[i].takes;
        ++i;
    }
    return i;
}

// Appends the whole of sub (its entry and its values) as the next value; a
// sub without a reason appends the empty text.
inline void reason_append(Reason* r, const Reason& sub) {
    if (!reason_given(sub)) {
        reason_text(r, "");
        return;
    }
    uint8_t own = 0;  // the values of sub that its entry takes directly
    for (int i = 0; i < sub.count; i = reason_value_end(sub, i)) ++own;
    reason_entry(r, sub.id, own);
    for (int i = 0; i < sub.count; ++i) {
        const ReasonValue& v = sub.values[i];
        if (v.entry != MSG_COUNT)
            reason_entry(r, static_cast<MessageId>(v.entry), v.takes);
        else
            reason_text(r, sub.texts + v.text);
    }
}

// One value for reason_make: a text of the host's, a number (decimal, or
// hex32's 0x and eight digits), an entry, or a whole reason.
struct ReasonPart {
    enum class Kind : uint8_t { kText, kNumber, kHex32, kEntry, kReason };
    Kind kind;
    const char* text = nullptr;
    unsigned long long number = 0;
    MessageId entry = MSG_COUNT;
    const Reason* reason = nullptr;

    ReasonPart(const char* t) : kind(Kind::kText), text(t) {}
    ReasonPart(MessageId id) : kind(Kind::kEntry), entry(id) {}
    ReasonPart(const Reason& r) : kind(Kind::kReason), reason(&r) {}
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    ReasonPart(T n) : kind(Kind::kNumber), number(static_cast<unsigned long long>(n)) {}
    static ReasonPart hex32(uint32_t n) {
        ReasonPart p(n);
        p.kind = Kind::kHex32;
        return p;
    }
};

// Appends part as the next value.
inline void reason_add(Reason* r, const ReasonPart& part) {
    switch (part.kind) {
        case ReasonPart::Kind::kText:
            reason_text(r, part.text);
            break;
        case ReasonPart::Kind::kNumber:
            reason_number(r, part.number);
            break;
        case ReasonPart::Kind::kHex32:
            reason_hex32(r, static_cast<uint32_t>(part.number));
            break;
        case ReasonPart::Kind::kEntry:
            reason_entry(r, part.entry);
            break;
        case ReasonPart::Kind::kReason:
            reason_append(r, *part.reason);
            break;
    }
}

// Makes *r entry id with parts as its values, in order.  A part may be *r
// itself (a reason wrapped in another).
inline void reason_make(Reason* r, MessageId id, std::initializer_list<ReasonPart> parts = {}) {
    Reason made;
    reason_set(&made, id);
    for (const ReasonPart& part : parts) reason_add(&made, part);
    memcpy(r, &made, sizeof made);
}

// No reason: for a call that takes one where there is none.
inline const Reason kNoReason{};

// The reason of entry id with parts as its values.
inline Reason reason_of(MessageId id, std::initializer_list<ReasonPart> parts = {}) {
    Reason r;
    reason_make(&r, id, parts);
    return r;
}
