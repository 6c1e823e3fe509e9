// What a program asks of the engine's start-up.
#pragma once

namespace Tarrow {

/** Passed to initTarrow; the program normally passes a default-made one. */
class TarrowSpecification {
public:
    TarrowSpecification() = default;
    virtual ~TarrowSpecification() = default;

    /** Kept by the start-up for the run; nothing in the engine depends on it yet. */
    bool reserved = true;
};

} // namespace Tarrow
