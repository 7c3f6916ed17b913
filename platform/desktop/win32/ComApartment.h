#pragma once

namespace desktop {

// COM on the calling thread for the holder's life: a single-threaded apartment, as the
// shell's objects want on a thread with windows. A thread already in an apartment stays
// in it and keeps it after the holder goes.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();

    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // Whether COM can be used on the thread, in this apartment or one it was in already.
    bool Usable() const { return usable_; }

private:
    bool usable_ = false;
    bool entered_ = false;  // owes a CoUninitialize
};

}  // namespace desktop
