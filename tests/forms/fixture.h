// Each test gets a private station (shared by the program) and its own application.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "forms/vcl.h"
#include "support/station.h"

namespace vz::forms_test {

class FormsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { static vz::test::PrivateStation station; }
  void SetUp() override { app_ = std::make_unique<vz::forms::TApplication>(); }
  void TearDown() override { app_.reset(); }

  std::unique_ptr<vz::forms::TApplication> app_;
};

}  // namespace vz::forms_test
