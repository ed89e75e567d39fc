#pragma once
// The guard a settings file's owner keeps so that a file it could not read is never saved over.

#include "config/XmlFile.h"

namespace keylume {

// What a settings file's owner remembers of its last load: whether it found something at the path
// that it could not take and left alone. While it does, the owner's save() refuses, so the
// settings the user has there are never replaced by what the program holds in memory; every
// load decides afresh (a missing file is nothing to keep).
class UnreadableFileGuard {
public:
    // What the owner does with a file that it reads but that is not XML: replace it with its
    // defaults (the lighting profiles: a few values the user sets again in a moment) or keep it
    // (the binding table and the macro library: what is lost cannot be set again).
    enum class NotXml { Replace, Keep };

    // Records the state of the load just made; true when the file is to be left alone.
    bool noteLoad(XmlFileState state, NotXml notXml) {
        keeps_ = state == XmlFileState::Unreadable ||
                 (state == XmlFileState::NotXml && notXml == NotXml::Keep);
        return keeps_;
    }

    // The last load left the file alone: saves refuse.
    bool keepsFile() const { return keeps_; }

private:
    bool keeps_ = false;
};

} // namespace keylume
