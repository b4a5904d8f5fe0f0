// Reads a calculator file the way calculator link software does, with
// libtifiles, and checks that it sees the variable that was written.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#ifdef ZORVANEL_LINK_CHECK
// The library's headers are C and use C's `restrict`.
#define restrict __restrict
#include <tifiles.h>
#undef restrict
#endif

namespace zorvanel::test {

inline void expect_link_software_reads(const std::filesystem::path& file,
                                       const std::string& variable, const std::string& bytes) {
#ifdef ZORVANEL_LINK_CHECK
    static const bool initialised = (tifiles_library_init(), true);
    (void)initialised;
    FileContent* content = tifiles_content_create_regular(CALC_TI83P);
    ASSERT_NE(content, nullptr);
    // A failed read has already freed the content.
    ASSERT_EQ(tifiles_file_read_regular(file.c_str(), content), 0) << "libtifiles refuses " << file;
    const std::size_t l = bytes.size() - 2393;
    // The classic TI-83 layout, which a TI-83 Plus takes.
    EXPECT_EQ(content->model, CALC_TI83) << tifiles_model_to_string(content->model);
    EXPECT_TRUE(tifiles_calc_are_compat(content->model, CALC_TI83P));
    EXPECT_EQ(content->checksum, content->stored_checksum) << "checksum";
    ASSERT_EQ(content->num_entries, 1u);
    const VarEntry* entry = content->entries[0];
    EXPECT_EQ(std::string(entry->name), variable);
    EXPECT_EQ(entry->type, 0x06) << "protected program";
    ASSERT_EQ(entry->size, l + 2321);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry->data), entry->size),
              bytes.substr(70, l + 2321))
        << "variable data";
    tifiles_content_delete_regular(content);
#else
    (void)file;
    (void)variable;
    (void)bytes;
#endif
}

} // namespace zorvanel::test
