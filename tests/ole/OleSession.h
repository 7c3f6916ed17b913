#pragma once

// OleInitialize for the length of a scope, matched by OleUninitialize: the count is
// process-wide, so every test gives back what it took.

#include "platform/ole/OleIdl.h"

class OleSession {
public:
    OleSession() { OleInitialize(nullptr); }
    ~OleSession() { OleUninitialize(); }
    OleSession(const OleSession&) = delete;
    OleSession& operator=(const OleSession&) = delete;
};
