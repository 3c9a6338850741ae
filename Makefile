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
# installed ones and removes nothing else; uninstalling removes the files a build ships, the files the plug-in
# derives from them in the data folder and the folders left empty. Files of the user's that an older version kept inside the data folder stay until the plug-in
# moves them out.
# The data folder installed is the build's (the shipped files with the editor's fonts), never the source
# folder, which has no fonts.
VST2_DIR ?= $(HOME)/.vst
VST3_DIR ?= $(HOME)/.vst3
VST3_BUNDLE := Wendelgram.vst3
VST3_BINARY := $(VST3_DIR)/$(VST3_BUNDLE)/Contents/x86_64-linux

# Removes from the data folder $(1) the shipped files, the files the plug-in derives from them there (the tag
# database built from each shipped tag list, "<list>db", with its journals and the temporary file of a build
# that was cut short), then its folders left empty. Nothing else is removed: whatever else is there (the
# user's presets, preferences or preset database that an older version kept there and the plug-in has not
# moved out yet) is the user's, and it stays with the folders that hold it, named in a line.
define remove-shipped-data
	cd data/Wendelgram.data && find . -type f -exec rm -f "$(1)/{}" \;
	for list in $$(cd data/Wendelgram.data && find . -type f -name '*.tags'); do \
	    rm -f "$(1)/$${list}db" "$(1)/$${list}db-journal" "$(1)/$${list}db-wal" "$(1)/$${list}db-shm" \
	        "$(1)/$$(dirname $$list)/.$$(basename $$list)db.wendelgram-"*.tmp; \
	done
	rm -rf "$(1)/Fonts"
	if [ -d "$(1)" ]; then find "$(1)" -depth -type d -empty -delete; fi
	if [ -d "$(1)" ]; then echo "Kept $(1): it holds files of yours that no install put there."; fi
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
