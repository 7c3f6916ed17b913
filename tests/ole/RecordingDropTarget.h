#pragma once

// A drop target that writes down every call it gets and answers with a chosen effect.

#include <functional>
#include <string>
#include <vector>

#include "platform/ole/OleIdl.h"
#include "tests/ole/DataObjectReading.h"

namespace oletest {

class RecordingDropTarget : public IDropTarget {
public:
    struct Call {
        std::string name;
        DWORD keys = 0;
        POINTL point;
        DWORD allowed = 0;  // the effect on the way in
        IDataObject* data = nullptr;
        std::vector<std::string> formats;  // what the data offered
    };

    std::vector<Call> calls;
    // The effect every call answers with, and what each call does before answering.
    DWORD answer = DROPEFFECT_COPY;
    HRESULT result = S_OK;
    std::function<void(const std::string&)> during;
    // The data object of the last enter, held as a target may hold it.
    ComPtr<IDataObject> held;

    ULONG references = 0;
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return QueryInterfaceOf<IDropTarget>(this, iid, object);
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Call& call : calls) {
            names.push_back(call.name);
        }
        return names;
    }

    HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override {
        held = ComPtr<IDataObject>::Share(data);
        return Record("DragEnter", data, keys, point, effect);
    }
    HRESULT DragOver(DWORD keys, POINTL point, DWORD* effect) override {
        return Record("DragOver", nullptr, keys, point, effect);
    }
    HRESULT DragLeave() override { return Record("DragLeave", nullptr, 0, {}, nullptr); }
    HRESULT Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override {
        return Record("Drop", data, keys, point, effect);
    }

private:
    HRESULT Record(const std::string& name, IDataObject* data, DWORD keys, POINTL point,
                   DWORD* effect) {
        Call call{name, keys, point, effect ? *effect : 0, data, {}};
        if (data) {
            call.formats = ListedFormatNames(*data);
        }
        calls.push_back(std::move(call));
        if (during) {
            during(name);
        }
        if (effect) {
            *effect = answer;
        }
        return result;
    }
};

}  // namespace oletest
