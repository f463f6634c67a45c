#pragma once
// A temporary skins folder for the skin tests: write documents and images
// into "common" and skin folders, point the skin engine at it, and restore
// the engine's global state afterwards.

#include "skin/hue.h"
#include "skin/layout.h"
#include "skin/skinimage.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QTemporaryDir>

class SkinDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        SetSkinsRoot(m_dir.path());
        SetHueAngle(0);
    }
    void TearDown() override {
        SetHueAngle(0);
        ClearLayouts();
        ClearAllSkinCaches();
        SetSkinsRoot(QString());
    }
    QString Root() const { return m_dir.path() + "/"; }
    void Write(const QString &relative, const QByteArray &bytes) {
        ASSERT_TRUE(WriteFileBytes(Root() + relative, bytes)) << relative.toStdString();
    }
    // A layouts document with the given inner XML.
    void WriteDoc(const QString &relative, const QString &inner) {
        Write(relative,
              ("<?xml version='1.0' encoding='UTF-8'?><layouts>" + inner + "</layouts>").toUtf8());
    }
    void WritePng(const QString &relative, const QImage &image) {
        QDir().mkpath(QFileInfo(Root() + relative).absolutePath());
        ASSERT_TRUE(image.save(Root() + relative, "PNG"));
    }

    QTemporaryDir m_dir;
};
