/* videotest.h - shared helpers of the video tests: a temporary directory,
 * file reading and writing, the colour settings registered once. */
#ifndef ZEMU_TESTS_VIDEOTEST_H
#define ZEMU_TESTS_VIDEOTEST_H

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "framework/resources.h"
#include "support/tempdir.h"
#include "video/videocolor.h"

static inline std::string videotest_read(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

static inline void videotest_write(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

/* A fresh directory, removed with its contents at the end. */
class VideoTempDir : public ::testing::Test
{
  protected:
    TestTempDir tmp;
    std::string dir; /* tmp.path() */
    void SetUp() override
    {
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
    }
    std::string path(const std::string &name) const { return tmp.file(name); }
};

/* The settings registry with the colour settings at their factory values. */
static inline void videotest_color_settings(void)
{
    resources_init("C64");
    palette_color_resources_init();
    resources_set_defaults();
}

/* The VIC-II's description with the new luminances. */
static const palette_desc_color_t videotest_vicii_colors[16] = {
    {0, -45, 0, "Black"},          {256, 157.5, 0, "White"},   {74, 112.5, 1, "Red"},
    {163, 112.5, -1, "Cyan"},      {92, -135, -1, "Purple"},   {128, -135, 1, "Green"},
    {56, 0, 1, "Blue"},            {199, 0, -1, "Yellow"},     {92, -45, -1, "Orange"},
    {56, 157.5, 1, "Brown"},       {128, 112.5, 1, "Light Red"}, {74, 112.5, 0, "Dark Grey"},
    {117, -135, 0, "Medium Grey"}, {199, -135, 1, "Light Green"}, {117, 0, 1, "Light Blue"},
    {163, 0, 0, "Light Grey"},
};
static const palette_desc_t videotest_vicii_desc = {16, videotest_vicii_colors, 48.0f, -4.5f};

#endif
