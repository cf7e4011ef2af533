/*
 * Works through the additional-content folders one data file at a time and hands a private copy of
 * each sound payload to the accessory catalogue. Two member pointers steer the task: Scan starts a
 * load and waits, Loaded takes the result and steps to the next file, and Idle and Done take over
 * after the last folder. The package table outlives the task, while the payload copies go with it.
 */
#include "DlcCheck.h"

#include <cstdio>
#include <cstring>

#include "AccessoryData.h"
#include "DlcImage.h"
#include "SaveDataUtil.h"
#include "TLoad.h"
#include "ZodivPrint.h"

namespace {

constexpr int32_t LOAD_KIND_DLC = 2;

std::vector<DlcPackageRecord> s_packages;

// Builds the value from the highest byte down: 10 02 00 00 (hex) gives 0x210, or 528.
int32_t ReadInt(const uint8_t* bytes) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | bytes[i];
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t GetDlcPackageCount() {
    return static_cast<int32_t>(s_packages.size());
}

const DlcPackageRecord* GetDlcPackage(int32_t packageNo) {
    if (packageNo < 0 || packageNo >= GetDlcPackageCount()) return nullptr;
    return &s_packages[size_t(packageNo)];
}

void ClearDlcPackageTable() {
    s_packages.clear();
}

void UnscramblePackage(void* bytes, uint32_t size) {
    DescrambleDlcImage(bytes, size);
}

TDlcCheck::TDlcCheck() {
    if (s_packages.capacity() < 64) s_packages.reserve(64);
    m_payloads.reserve(64);
}

TDlcCheck::~TDlcCheck() = default;

int32_t TDlcCheck::Update() {
    return (this->*m_update)();
}

int32_t TDlcCheck::OnEvent(vor::TaskEventCode code) {
    return (this->*m_event)(code);
}

int32_t TDlcCheck::Scan() {
    if (m_folder >= m_folderLimit) {
        if (vor::Task* parent = GetParent()) parent->PostEvent(0);
        m_update = &TDlcCheck::Idle;
        m_event = &TDlcCheck::Done;
        return vor::TASK_RUNNING;
    }
    std::snprintf(m_path, sizeof(m_path), "dlc/dlc%02d/data%02d.dlc", m_folder, m_file);
    if (!FileExists(m_path)) {
        ++m_folder;
        m_file = 0;
        return vor::TASK_RUNNING;
    }
    m_loadedSize = 0;
    AddChild(new TLoad(m_path, &m_loadedSize, m_folder, -1, LOAD_KIND_DLC));
    return vor::TASK_WAITING;
}

int32_t TDlcCheck::Idle() {
    return vor::TASK_RUNNING;
}

int32_t TDlcCheck::Done(vor::TaskEventCode) {
    return vor::TASK_RUNNING;
}

int32_t TDlcCheck::Loaded(vor::TaskEventCode code) {
    const uint32_t size = m_loadedSize > 0 ? uint32_t(m_loadedSize) : 0;
    if (code >= 0 && size != 0) {
        uint8_t* bytes = GetLoadBuffer();
        UnscramblePackage(bytes, size);
        const int32_t offset = size >= HEADER_SIZE ? ReadInt(bytes + PAYLOAD_OFFSET_AT) : -1;
        const int32_t length = size >= HEADER_SIZE ? ReadInt(bytes + PAYLOAD_LENGTH_AT) : -1;
        // The sum is taken in 64 bits so that it cannot wrap. In a file of 100 bytes, offset 40
        // with length 60 passes and length 61 does not; a file shorter than the header fails
        // through its -1 values.
        if (offset < 0 || length < 0 || uint64_t(offset) + uint64_t(length) > size) {
            // A cut or damaged file adds nothing.
            Zodiv::PrintTTY(Zodiv::PTTY_WARNING, "%s: the payload (offset %d, length %d) lies outside its %u bytes\n",
                            m_path, offset, length, size);
        } else {
            // Taken before the push, so it equals the new record's index. A folder mismatch clears
            // m_valid, but the tree still joins the catalogue.
            const int32_t packageNo = GetDlcPackageCount();
            s_packages.push_back({m_folder, m_file, ReadInt(bytes + FOLDER_AT) == m_folder ? 1 : 0});
            m_payloads.emplace_back(bytes + offset, bytes + offset + length);
            const std::vector<uint8_t>& payload = m_payloads.back();
            AddPackageTree(payload.data(), uint32_t(payload.size()), packageNo);
        }
    }
    ++m_file;
    return vor::TASK_RUNNING;
}
