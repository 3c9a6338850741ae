# The two commands of the README. Build folders live under build/.
BUILD_RELEASE := build/release
JOBS          ?= $(shell nproc)

.PHONY: run test setup build clean install uninstall

setup:
	./scripts/setup

build: setup
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DWENDELGRAM_TESTS=OFF
	cmake --build $(BUILD_RELEASE) -j $(JOBS)

DEMO          := build/demo

run: build
	./scripts/render-demo $(BUILD_RELEASE) $(DEMO)

# The tests run in three stages (scripts/test-stages says which and why), each in a build folder of its own;
# the last lines name each stage with its wall time.
test: setup
	JOBS=$(JOBS) ./scripts/test-stages

clean:
	rm -rf build

# ---- Where the installs go. What the user makes (own presets, the preset database with favourites and
# tags, preferences, MIDI assignments) lives in $XDG_DATA_HOME/Wendelgram (~/.local/share/Wendelgram),
# shared by both formats and never touched here: installing puts the build's files in place of the
# installed ones and removes nothing else; uninstalling removes the files this or an older build shipped, the
# files the plug-in derives in the data folder and the folders left empty, and moves any file of the user's
# it finds there into the user content folder first.
# The data folder installed is the build's (the shipped files with the editor's fonts), never the source
# folder, which has no fonts.
VST2_DIR ?= $(HOME)/.vst
VST3_DIR ?= $(HOME)/.vst3
VST3_BUNDLE := Wendelgram.vst3
VST3_BINARY := $(VST3_DIR)/$(VST3_BUNDLE)/Contents/x86_64-linux

# The user content folder both formats share (platform::userContentFolder): $XDG_DATA_HOME/Wendelgram when that
# is an absolute path, else ~/.local/share/Wendelgram.
USER_CONTENT = $$(case "$$XDG_DATA_HOME" in (/*) echo "$$XDG_DATA_HOME" ;; (*) echo "$(HOME)/.local/share" ;; esac)/Wendelgram

# Removes from the data folder $(1) every file of ours, this version's and an older one's, and moves what
# is left, the user's, into the user content folder (scripts/uninstall-data says what and how).
define remove-shipped-data
	./scripts/uninstall-data "$(1)" "$(USER_CONTENT)"
endef

.PHONY: install uninstall install-vst2 uninstall-vst2 install-vst3 uninstall-vst3
install: install-vst2 install-vst3
uninstall: uninstall-vst2 uninstall-vst3

# ---- VST 2.4 plug-in: Wendelgram.so and its data folder in ~/.vst/.
install-vst2: build
	mkdir -p "$(VST2_DIR)/Wendelgram.data"
	install -m 755 $(BUILD_RELEASE)/vst/Wendelgram.so "$(VST2_DIR)/Wendelgram.so"
	cp -R --remove-destination $(BUILD_RELEASE)/vst/Wendelgram.data/. "$(VST2_DIR)/Wendelgram.data/"
uninstall-vst2:
	rm -f "$(VST2_DIR)/Wendelgram.so"
	$(call remove-shipped-data,$(VST2_DIR)/Wendelgram.data)

# ---- VST3 plug-in: the bundle into the per-user VST3 folder, with the data folder inside it, beside the
# library, where the plug-in looks for it first. A file is replaced by a new one (never rewritten in place),
# so a host that has the old library loaded goes on running it.
install-vst3: build
	mkdir -p "$(VST3_DIR)"
	cp -R -L --remove-destination $(BUILD_RELEASE)/$(VST3_BUNDLE) "$(VST3_DIR)/"
uninstall-vst3:
	rm -f "$(VST3_BINARY)/Wendelgram.so"
	$(call remove-shipped-data,$(VST3_BINARY)/Wendelgram.data)
	if [ -d "$(VST3_DIR)/$(VST3_BUNDLE)" ]; then find "$(VST3_DIR)/$(VST3_BUNDLE)" -depth -type d -empty -delete; fi
