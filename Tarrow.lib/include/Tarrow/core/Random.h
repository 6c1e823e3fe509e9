// Seedable pseudo-random numbers: the 32-bit Mersenne twister and the distributions built on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace Tarrow {

/**
 The same seed always gives the same sequence, through every operation, which is what
 reproducible noise relies on. Every operation is virtual and the distributions draw through
 bits(), so a subclass that replaces bits() changes them all.

 A generator made thread-safe may be shared: concurrent refills of the state are serialised and a
 thread that waited for another's refill does not refill again. The draws themselves take no
 lock, so threads sharing one generator may see the same value twice; give each thread its own
 generator when that matters.
*/
class Random {
public:
    static constexpr int STATE_SIZE = 624;

    explicit Random(uint32_t seed = 0xF018A4D2, bool threadsafe = true);
    virtual ~Random();

    Random(const Random&) = delete;
    Random& operator=(const Random&) = delete;

    /** Regenerates the whole state (the twist). */
    virtual void refill();

    /** Reseeds; the next draw starts the sequence over. */
    virtual void reset(uint32_t seed, bool threadsafe = true);

    /** The next 32 random bits. */
    virtual uint32_t bits();

    /** A value in [low, high], each about equally likely; high itself only for the very top bit patterns. */
    virtual int integer(int low, int high);

    /** A value in [0, 1]; the largest bit patterns round to exactly 1. */
    virtual float uniform();

    /** A value in [low, high]. */
    virtual float uniform(float low, float high);

    /** A normally distributed value; its standard deviation is spread squared, not spread. */
    virtual float gaussian(float mean, float spread);

    /** A unit vector about +z with density proportional to cos(theta). */
    virtual float cosineHemisphere(float& x, float& y, float& z);

    /** As cosineHemisphere, with z negated half of the time. */
    virtual float cosineSphere(float& x, float& y, float& z);

    /** A unit vector about +z with density proportional to cos(theta)^k. */
    virtual float cosinePowerHemisphere(float k, float& x, float& y, float& z);

    /** A uniformly distributed unit vector with z >= 0. */
    virtual float hemisphere(float& x, float& y, float& z);

    /** A uniformly distributed unit vector. */
    virtual float sphere(float& x, float& y, float& z);

protected:
    /** Seeds the state words without touching the lock. */
    void seedState(uint32_t seed);

    /** The twist itself, with no locking. */
    void twist();

    std::atomic<uint32_t> m_lock{0};
    std::unique_ptr<uint32_t[]> m_state;
    /** Next state word to use; STATE_SIZE means the next draw refills first. Atomic so that
        threads sharing a generator can never read it torn and index past the state. */
    std::atomic<uint32_t> m_index{STATE_SIZE};
    bool m_threadsafe = true;
};

} // namespace Tarrow
