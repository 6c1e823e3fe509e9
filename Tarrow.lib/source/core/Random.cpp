// The Mersenne twister (MT19937) and the distributions drawn from it.
#include <Tarrow/core/Random.h>

#include <cmath>
#include <thread>

namespace Tarrow {

namespace {

constexpr int TWIST_OFFSET = 397;
constexpr uint32_t MATRIX = 0x9908B0DFu;
constexpr uint32_t UPPER_MASK = 0x80000000u;
constexpr uint32_t LOWER_MASK = 0x7FFFFFFFu;

} // namespace

Random::Random(uint32_t seed, bool threadsafe) : m_state(new uint32_t[STATE_SIZE]) {
    m_threadsafe = threadsafe;
    seedState(seed);
}

Random::~Random() = default;

// Each word is derived from the one before, so one 32-bit seed fills the whole state. Setting the
// index to STATE_SIZE makes the next bits() call twist before it reads.
void Random::seedState(uint32_t seed) {
    m_state[0] = seed;
    for (uint32_t i = 1; i < uint32_t(STATE_SIZE); ++i) {
        const uint32_t previous = m_state[i - 1];
        m_state[i] = 1812433253u * (previous ^ (previous >> 30)) + i;
    }
    m_index.store(STATE_SIZE, std::memory_order_relaxed);
}

void Random::reset(uint32_t seed, bool threadsafe) {
    m_threadsafe = threadsafe;
    seedState(seed);
}

void Random::twist() {
    // Increasing k, so later words see the new values of earlier ones.
    for (int k = 0; k < STATE_SIZE; ++k) {
        // y joins the top bit of word k with the low 31 bits of word k+1. Indices wrap past the
        // end of the state.
        const uint32_t y = (m_state[k] & UPPER_MASK) | (m_state[(k + 1) % STATE_SIZE] & LOWER_MASK);
        m_state[k] = m_state[(k + TWIST_OFFSET) % STATE_SIZE] ^ (y >> 1) ^ ((y & 1u) != 0 ? MATRIX : 0u);
    }
    m_index.store(0, std::memory_order_relaxed);
}

void Random::refill() {
    if (!m_threadsafe) {
        twist();
        return;
    }
    // Only one thread twists: the one whose exchange turns m_lock from 0 to 1. The others wait
    // until it is back at 0.
    uint32_t expected = 0;
    if (m_lock.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        twist();
        m_lock.store(0, std::memory_order_release);
        return;
    }
    // Another thread is twisting: wait for it, then use what it produced instead of twisting again.
    for (;;) {
        std::this_thread::yield();
        expected = 0;
        if (m_lock.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
            m_lock.store(0, std::memory_order_release);
            return;
        }
    }
}

uint32_t Random::bits() {
    // Past the last word, the state is refilled and reading restarts at word 0. The shifts below
    // temper the word before it is returned.
    uint32_t index = m_index.load(std::memory_order_relaxed);
    if (index >= uint32_t(STATE_SIZE)) {
        refill();
        index = 0;
    }
    uint32_t y = m_state[index];
    m_index.store(index + 1, std::memory_order_relaxed);

    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

// Example: low 1 and high 6 give a span of 6. bits() of 0 gives 1, and bits() of 2^32 - 1 gives x
// = 7, which the last line brings back to 6.
int Random::integer(int low, int high) {
    // The scale is 1/(2^32 - 1), not 2^-32, so the very top bit patterns reach high itself.
    const int32_t span = int32_t(uint32_t(high) - uint32_t(low) + 1u);
    const double x = double(bits()) * double(span) * 2.3283064370807974e-10 + double(low);
    const int result = int(std::floor(x));
    return result < high ? result : high;
}

float Random::uniform() {
    return float(bits()) * 2.3283064365386963e-10f;
}

float Random::uniform(float low, float high) {
    return uniform() * (high - low) + low;
}

// Draws points in the square until one falls inside the unit disc, then scales w2 by the log of
// its squared radius.
float Random::gaussian(float mean, float spread) {
    float w1;
    float w2;
    float s;
    do {
        w1 = uniform(-1.0f, 1.0f);
        w2 = uniform(-1.0f, 1.0f);
        s = w1 * w1 + w2 * w2;
    } while (s > 1.0f);
    // A draw of exactly (0, 0) would divide by zero; it is as good as any other point to redraw.
    if (s == 0.0f) {
        return gaussian(mean, spread);
    }
    return mean + w2 * spread * spread * std::sqrt(-2.0f * std::log(s) / s);
}

// Returns a unit vector with z = sqrt(e1) and x, y on a circle of radius sqrt(1 - e1). z is also
// returned.
float Random::cosineHemisphere(float& x, float& y, float& z) {
    const float e1 = uniform();
    const float e2 = uniform();
    const float phi = 6.2831855f * e2;
    const float radius = std::sqrt(1.0f - e1);
    x = radius * std::cos(phi);
    y = radius * std::sin(phi);
    z = std::sqrt(e1);
    return z;
}

float Random::cosineSphere(float& x, float& y, float& z) {
    cosineHemisphere(x, y, z);
    // One more bit picks the half: an odd bit flips z into the lower hemisphere.
    if ((bits() & 1u) != 0) {
        z = -z;
    }
    return z;
}

// k = 0 makes z equal to e1, and k = 1 gives sqrt(e1), as in cosineHemisphere.
float Random::cosinePowerHemisphere(float k, float& x, float& y, float& z) {
    const float e1 = uniform();
    const float t = std::pow(e1, 1.0f / (k + 1.0f));
    const float radius = std::sqrt(1.0f - t * t);
    const float e2 = uniform();
    const float phi = 6.2831855f * e2;
    x = radius * std::cos(phi);
    y = radius * std::sin(phi);
    z = t;
    return z;
}

// Rejection in the cube [-1, 1]^3: only points strictly inside the unit ball and off the origin
// are kept, then they are scaled to unit length.
float Random::sphere(float& x, float& y, float& z) {
    float lengthSquared;
    do {
        x = 2.0f * uniform() - 1.0f;
        y = 2.0f * uniform() - 1.0f;
        z = 2.0f * uniform() - 1.0f;
        lengthSquared = x * x + y * y + z * z;
        // The origin has no direction; redraw it like a point outside the ball.
    } while (lengthSquared >= 1.0f || lengthSquared == 0.0f);
    const float scale = 1.0f / std::sqrt(lengthSquared);
    x *= scale;
    y *= scale;
    z *= scale;
    return z;
}

float Random::hemisphere(float& x, float& y, float& z) {
    sphere(x, y, z);
    z = std::fabs(z);
    return z;
}

} // namespace Tarrow
