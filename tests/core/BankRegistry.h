#pragma once
// A test fixture that loads a bank registry from JSON text and puts an empty one back when the
// test ends.
#include "core/banks/VaultBanks.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace test {

class BankRegistry : public ::testing::Test {
protected:
    void TearDown() override { load(R"({"iban": {}, "bic": {}})"); }

    void load(const QByteArray& json)
    {
        const QString path = m_dir.filePath(QStringLiteral("Banks.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
        file.close();
        VaultBanks::load(path);
    }

    QTemporaryDir m_dir;
};

} // namespace test
