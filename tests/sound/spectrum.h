/* spectrum.h - measuring sound in the tests: the mean taken off, the RMS
 * level in dBFS, a radix-2 FFT, and a Hann-windowed spectrum (zero-padded
 * to a power of two) that gives the strongest frequency, refined between
 * its bins by a parabola through the log magnitudes, and the level near a
 * frequency in dB. */
#ifndef ZEMU_TESTS_SOUND_SPECTRUM_H
#define ZEMU_TESTS_SOUND_SPECTRUM_H

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace spectrum {

/* The samples as doubles with their mean taken off. */
inline std::vector<double> without_mean(const int16_t *samples, size_t n)
{
    double mean = 0;
    for (size_t i = 0; i < n; i++)
        mean += samples[i];
    mean = n > 0 ? mean / n : 0;
    std::vector<double> x(n);
    for (size_t i = 0; i < n; i++)
        x[i] = samples[i] - mean;
    return x;
}

/* RMS level relative to a full-scale 16-bit value, in dB. */
inline double rms_dbfs(const std::vector<double> &x)
{
    double sum = 0;
    for (double v : x)
        sum += v * v;
    double rms = x.empty() ? 0 : std::sqrt(sum / x.size());
    return 20 * std::log10(rms / 32768.0 + 1e-30);
}

/* An iterative radix-2 FFT in place; the size is a power of two. */
inline void fft(std::vector<std::complex<double>> &a)
{
    size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> wl = std::polar(1.0, -2 * std::numbers::pi / len);
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; k++, w *= wl) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

/* Magnitudes of bins 0 .. N/2 of the Hann-windowed samples, N the next
   power of two at or above their count. */
class Spectrum
{
  public:
    Spectrum(const std::vector<double> &x, double rate)
    {
        size_t n = 1;
        while (n < x.size())
            n <<= 1;
        std::vector<std::complex<double>> a(n);
        for (size_t i = 0; i < x.size(); i++) {
            double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (x.size() - 1));
            a[i] = x[i] * w;
        }
        fft(a);
        mag_.resize(n / 2 + 1);
        for (size_t i = 0; i <= n / 2; i++)
            mag_[i] = std::abs(a[i]);
        bin_hz_ = rate / n;
    }

    /* The strongest frequency above min_hz. */
    double peak_hz(double min_hz = 20) const
    {
        size_t best = 1;
        for (size_t i = 1; i + 1 < mag_.size(); i++)
            if (i * bin_hz_ >= min_hz && mag_[i] > mag_[best])
                best = i;
        double a = std::log(mag_[best - 1] + 1e-30), b = std::log(mag_[best] + 1e-30),
               c = std::log(mag_[best + 1] + 1e-30);
        double d = a - 2 * b + c;
        double shift = d != 0 ? 0.5 * (a - c) / d : 0;
        return (best + shift) * bin_hz_;
    }

    /* The strongest magnitude within width_hz of hz, in dB. */
    double level_db(double hz, double width_hz = 10) const
    {
        double best = 0;
        for (size_t i = 0; i < mag_.size(); i++)
            if (std::fabs(i * bin_hz_ - hz) <= width_hz && mag_[i] > best)
                best = mag_[i];
        return 20 * std::log10(best + 1e-30);
    }

  private:
    double bin_hz_ = 1;
    std::vector<double> mag_;
};

} // namespace spectrum

#endif
